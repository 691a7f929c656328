// Content-addressed storage for NAND page contents, shared by every simulated
// device of a programmer. An erased page is never stored (its handle is
// kErased), and pages with identical contents share one copy, so four sockets
// holding the same image cost about as much as one.
//
// A full device of this algorithm has 131,072 pages, and four of them hold
// about 130,000 different pages when the image has every page different, so
// the bookkeeping is kept to a few bytes a page: a handle is a 32-bit slot
// number; each slot costs its bytes, a reference count and a 32-bit content
// hash; the contents are found by hash through an open-addressed table of
// slot numbers. Contents live in chunks of kChunkPages pages mapped straight
// from the system, whole memory pages with no allocator header, so that a
// chunk costs little more than the pages it holds (1024 pages of 2176 bytes
// are 2.1 MB, the last chunk of a store the only one partly used). A chunk
// starts on a 2 MB boundary and asks for huge memory pages, and its memory
// is taken from the system when it is mapped, in one call, rather than one
// fault at a time as pages are stored: a full device's 285 MB cost the
// system a few hundred faults rather than seventy thousand.
//
// Every page of one store has the same size, set by the first Intern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sim {

class PageStore {
public:
    using Handle = uint32_t;
    static constexpr Handle kErased = 0;

    PageStore() = default;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // Returns a handle holding one reference, or kErased when every byte is
    // 0xFF.
    Handle Intern(const uint8_t* data, size_t size);
    void AddRef(Handle h);
    // Drops one reference; the copy goes when the last one does. kErased is
    // ignored.
    void Release(Handle h);
    // The page's bytes (PageBytes() of them); valid while a reference is
    // held. Not for kErased.
    const uint8_t* Bytes(Handle h) const { return SlotBytes(h - 1); }
    size_t PageBytes() const { return m_page_bytes; }

    size_t DistinctPages() const { return m_distinct; }
    size_t BytesHeld() const { return m_distinct * m_page_bytes; }

    static bool AllErased(const uint8_t* data, size_t size);
    // An erased page of `size` bytes, the same for every caller that asks for
    // that size, while the store lives: devices that show erased pages show
    // one copy.
    const uint8_t* ErasedPage(size_t size);

private:
    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kChunkPages = 1u << kChunkShift;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu; // a free cell of the table

    static uint32_t Hash(const uint8_t* data, size_t size);
    uint8_t* SlotBytes(uint32_t slot) const
    {
        return m_chunks[slot >> kChunkShift].bytes + size_t(slot & (kChunkPages - 1)) * m_page_bytes;
    }
    uint32_t CheckedSlot(Handle h, const char* what) const;
    uint32_t NewSlot();
    void Grow();
    void Insert(uint32_t slot);
    void Unlink(uint32_t slot);

    class Chunk {
    public:
        explicit Chunk(size_t bytes);
        ~Chunk();
        Chunk(Chunk&& other) noexcept : bytes(other.bytes), m_length(other.m_length) { other.bytes = nullptr; }
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        Chunk& operator=(Chunk&&) = delete;
        uint8_t* bytes;

    private:
        size_t m_length;
    };

    size_t m_page_bytes = 0;
    std::vector<Chunk> m_chunks;
    std::vector<uint32_t> m_refs;  // per slot; 0: free
    std::vector<uint32_t> m_hash;  // per slot
    std::vector<uint32_t> m_free;  // free slots, reused first
    std::vector<uint32_t> m_table; // slot numbers by hash, linear probing
    size_t m_distinct = 0;
    // The slot Intern last handed out: the devices of a gang program the same
    // page one after another, and the second to the fourth find it here
    // without a hash.
    uint32_t m_last = kEmpty;
    std::vector<std::pair<size_t, std::unique_ptr<uint8_t[]>>> m_erased_pages;
};

} // namespace sim
