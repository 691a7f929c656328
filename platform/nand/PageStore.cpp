/*
 * Stores each distinct page once and counts its users. A handle is a slot number plus one, while a
 * page of all 0xFF bytes is kErased and takes no slot. Intern finds an equal page through a hash
 * table of slot numbers or copies the data into a new slot, and Release gives the slot back with
 * the last reference. The slot arrays, the table and the chunks describe the same pages and must
 * change together.
 */
#include "platform/nand/PageStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace sim {

PageStore::Chunk::Chunk(size_t bytes)
{
    // Mapped with room to start it on a huge page's boundary; the room is
    // given back. The system may refuse huge pages or the populating call:
    // the chunk is then made of small pages, as they are first written.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kHuge = size_t(2) << 20;
    // Rounds up to whole system pages, 5000 bytes to 8192 with 4096-byte pages, so that the tail
    // unmapped below starts on a page boundary.
    m_length = (bytes + page - 1) / page * page;
    void* p = mmap(nullptr, m_length + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    uint8_t* raw = static_cast<uint8_t*>(p);
    // Rounds up to the next 2 MiB boundary: 0x10300000 becomes 0x10400000. Here 1 MiB is given
    // back in front and 1 MiB behind; the two always add up to the extra 2 MiB.
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + kHuge - 1) & ~(kHuge - 1));
    if (aligned > raw)
        munmap(raw, static_cast<size_t>(aligned - raw));
    const size_t tail = static_cast<size_t>(raw + m_length + kHuge - (aligned + m_length));
    if (tail)
        munmap(aligned + m_length, tail);
    madvise(aligned, m_length, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(aligned, m_length, MADV_POPULATE_WRITE);
#endif
    this->bytes = aligned;
}

PageStore::Chunk::~Chunk()
{
    if (bytes)
        munmap(bytes, m_length);
}

bool PageStore::AllErased(const uint8_t* data, size_t size)
{
    size_t i = 0;
    // Whole 8-byte words first, copied by memcpy because data may be unaligned; the loop below
    // takes the last bytes. Size 0 counts as erased.
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        if (w != ~uint64_t{0})
            return false;
    }
    for (; i < size; ++i)
        if (data[i] != 0xFF)
            return false;
    return true;
}

const uint8_t* PageStore::ErasedPage(size_t size)
{
    for (const auto& [bytes, page] : m_erased_pages)
        if (bytes == size)
            return page.get();
    auto page = std::make_unique<uint8_t[]>(size);
    std::memset(page.get(), 0xFF, size);
    // The list may move its entries as it grows, but not the arrays they own, so pointers returned
    // earlier stay valid.
    m_erased_pages.emplace_back(size, std::move(page));
    return m_erased_pages.back().second.get();
}

uint32_t PageStore::Hash(const uint8_t* data, size_t size)
{
    // FNV-1a over 64-bit words in two independent lanes, then the tail bytes;
    // folded to 32 bits.
    uint64_t a = 0xcbf29ce484222325ull ^ size;
    uint64_t b = 0x84222325cbf29ce4ull;
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        uint64_t w0, w1;
        std::memcpy(&w0, data + i, 8);
        std::memcpy(&w1, data + i + 8, 8);
        a = (a ^ w0) * 0x100000001b3ull;
        b = (b ^ w1) * 0x100000001b3ull;
        a ^= a >> 29;
        b ^= b >> 29;
    }
    for (; i < size; ++i)
        a = (a ^ data[i]) * 0x100000001b3ull;
    uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull));
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
}

uint32_t PageStore::CheckedSlot(Handle h, const char* what) const
{
    const uint32_t slot = h - 1;
    // Handle and range are tested before m_refs is read. A count of zero marks a slot that is
    // free, so a stale handle throws until its slot is used again.
    if (h == kErased || slot >= m_refs.size() || m_refs[slot] == 0)
        throw std::logic_error(std::string("PageStore: ") + what + " of a page it does not hold");
    return slot;
}

uint32_t PageStore::NewSlot()
{
    if (!m_free.empty()) {
        // A reused slot still carries its old bytes and hash; Intern overwrites both.
        const uint32_t slot = m_free.back();
        m_free.pop_back();
        return slot;
    }
    const uint32_t slot = static_cast<uint32_t>(m_refs.size());
    // Keeps every slot number below kEmpty, which marks a free cell in the table.
    if (slot == kEmpty - 1)
        throw std::length_error("PageStore: too many pages");
    // The chunk is mapped before the arrays grow, so a failed mapping leaves their sizes as they
    // were.
    if ((slot & (kChunkPages - 1)) == 0)
        m_chunks.emplace_back(size_t(kChunkPages) * m_page_bytes);
    m_refs.push_back(0);
    m_hash.push_back(0);
    return slot;
}

void PageStore::Insert(uint32_t slot)
{
    // Masking works because the table size is a power of two. The probe below ends only because
    // the table is never full.
    const size_t mask = m_table.size() - 1;
    size_t i = m_hash[slot] & mask;
    while (m_table[i] != kEmpty)
        i = (i + 1) & mask;
    m_table[i] = slot;
}

void PageStore::Grow()
{
    const size_t cells = m_table.empty() ? 1024 : m_table.size() * 2;
    m_table.assign(cells, kEmpty);
    // Free slots have count 0 and are left out. Intern calls this before it takes its new slot, so
    // that slot is not entered twice.
    for (uint32_t slot = 0; slot < m_refs.size(); ++slot)
        if (m_refs[slot])
            Insert(slot);
}

// Removes the slot from the table; the cells after it that probed past it
// move back, so that every lookup still finds its page before an empty cell.
void PageStore::Unlink(uint32_t slot)
{
    const size_t mask = m_table.size() - 1;
    size_t i = m_hash[slot] & mask;
    while (m_table[i] != slot) {
        if (m_table[i] == kEmpty)
            throw std::logic_error("PageStore: a held page is missing from its table");
        i = (i + 1) & mask;
    }
    size_t j = i;
    for (;;) {
        j = (j + 1) & mask;
        if (m_table[j] == kEmpty)
            break;
        const size_t home = m_hash[m_table[j]] & mask;
        // The entry at j may fill the hole at i unless its home lies
        // cyclically in (i, j].
        const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (!stays) {
            m_table[i] = m_table[j];
            i = j;
        }
    }
    m_table[i] = kEmpty;
}

PageStore::Handle PageStore::Intern(const uint8_t* data, size_t size)
{
    // Tested first, so an erased page neither fixes the store's page size nor is checked against
    // it.
    if (AllErased(data, size))
        return kErased;
    if (m_page_bytes == 0)
        m_page_bytes = size;
    else if (size != m_page_bytes)
        throw std::logic_error("PageStore: a page of " + std::to_string(size) + " bytes in a store of " +
                               std::to_string(m_page_bytes) + "-byte pages");
    // A quick way for the same page several times in a row. The count is tested because the last
    // slot may have been released since.
    if (m_last != kEmpty && m_refs[m_last] && std::memcmp(SlotBytes(m_last), data, size) == 0) {
        ++m_refs[m_last];
        return m_last + 1;
    }
    const uint32_t h = Hash(data, size);
    if (!m_table.empty()) {
        const size_t mask = m_table.size() - 1;
        for (size_t i = h & mask; m_table[i] != kEmpty; i = (i + 1) & mask) {
            const uint32_t slot = m_table[i];
            // The hash only narrows the search; the bytes decide, so colliding pages stay apart.
            if (m_hash[slot] == h && std::memcmp(SlotBytes(slot), data, size) == 0) {
                ++m_refs[slot];
                m_last = slot;
                return slot + 1;
            }
        }
    }
    // Keeps the table at most half full: with 1024 cells the 513th page makes it 2048. An empty
    // table grows here for the first page.
    if ((m_distinct + 1) * 2 > m_table.size())
        Grow();
    const uint32_t slot = NewSlot();
    std::memcpy(SlotBytes(slot), data, size);
    m_refs[slot] = 1;
    m_hash[slot] = h;
    Insert(slot);
    ++m_distinct;
    m_last = slot;
    return slot + 1;
}

void PageStore::AddRef(Handle h)
{
    if (h != kErased)
        ++m_refs[CheckedSlot(h, "reference")];
}

void PageStore::Release(Handle h)
{
    if (h == kErased)
        return;
    const uint32_t slot = CheckedSlot(h, "release");
    if (--m_refs[slot] != 0)
        return;
    // Needs the slot's hash and the table as they are, so it runs before anything is cleared.
    Unlink(slot);
    --m_distinct;
    // Pointers into the chunks end here, and the next page may have another size. m_last must be
    // reset too, or Intern would index the emptied m_refs with it.
    if (m_distinct == 0) {
        // Nothing held: give the memory back.
        m_chunks.clear();
        m_refs.clear();
        m_hash.clear();
        m_free.clear();
        m_table.clear();
        m_page_bytes = 0;
        m_last = kEmpty;
        return;
    }
    m_free.push_back(slot);
}

} // namespace sim
