#include "platform/nand/PageStore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim {

bool PageStore::AllErased(const uint8_t* data, size_t size)
{
    return std::all_of(data, data + size, [](uint8_t b) { return b == 0xFF; });
}

uint64_t PageStore::Hash(const uint8_t* data, size_t size)
{
    // FNV-1a over 64-bit words, then the tail bytes.
    uint64_t h = 0xcbf29ce484222325ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

PageStore::Handle PageStore::Intern(const uint8_t* data, size_t size)
{
    if (AllErased(data, size))
        return nullptr;
    const uint64_t h = Hash(data, size);
    auto& bucket = m_blobs[h];
    for (auto& blob : bucket) {
        if (blob->bytes.size() == size && std::memcmp(blob->bytes.data(), data, size) == 0) {
            ++blob->refs;
            return blob.get();
        }
    }
    auto blob = std::make_unique<Blob>(Blob{h, 1, std::vector<uint8_t>(data, data + size)});
    Handle result = blob.get();
    bucket.push_back(std::move(blob));
    ++m_distinct;
    m_bytes += size;
    return result;
}

void PageStore::AddRef(Handle h)
{
    if (h)
        ++const_cast<Blob*>(h)->refs;
}

void PageStore::Release(Handle h)
{
    if (!h)
        return;
    auto it = m_blobs.find(h->hash);
    if (it == m_blobs.end())
        throw std::logic_error("PageStore: release of a page it does not hold");
    auto& bucket = it->second;
    for (size_t i = 0; i < bucket.size(); ++i) {
        if (bucket[i].get() != h)
            continue;
        if (--bucket[i]->refs == 0) {
            m_bytes -= bucket[i]->bytes.size();
            --m_distinct;
            bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(i));
            if (bucket.empty())
                m_blobs.erase(it);
        }
        return;
    }
    throw std::logic_error("PageStore: release of a page it does not hold");
}

} // namespace sim
