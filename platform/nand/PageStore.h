// Content-addressed storage for NAND page contents, shared by every simulated
// device of a programmer. An erased page is never stored (its handle is null),
// and pages with identical contents share one copy, so four sockets holding
// the same image cost about as much as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sim {

class PageStore {
public:
    struct Blob {
        uint64_t hash;
        uint32_t refs;
        std::vector<uint8_t> bytes;
    };
    using Handle = const Blob*;

    PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // Returns a handle holding one reference, or null when every byte is 0xFF.
    Handle Intern(const uint8_t* data, size_t size);
    void AddRef(Handle h);
    // Drops one reference; the copy goes when the last one does. Null is ignored.
    void Release(Handle h);

    size_t DistinctPages() const { return m_distinct; }
    size_t BytesHeld() const { return m_bytes; }

    static bool AllErased(const uint8_t* data, size_t size);

private:
    static uint64_t Hash(const uint8_t* data, size_t size);

    std::unordered_map<uint64_t, std::vector<std::unique_ptr<Blob>>> m_blobs;
    size_t m_distinct = 0;
    size_t m_bytes = 0;
};

} // namespace sim
