#include "bbm/schemes/skip/BBMgr_Skip_Avaya.h"

#include <cstring>

#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "bbm/codes/Gf13Bch.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip Avaya", 267, "..\\BBMgr_Skip_Avaya", BBMgr_Skip_Avaya::Construct);

namespace {

const char* const kHeadNames[BBMgr_Skip_Avaya::kHeadEntries] = {
    "boot1", "boot2", "ctrl", "nvdata", "k0", "k1", "root0", "root1", "AvayaFS",
};

constexpr uint32_t kEntriesOffset = 8;
constexpr uint32_t kEntryBytes = 28;
constexpr uint32_t kNameOffset = 12;
constexpr uint32_t kNameBytes = 16;
static_assert(kEntriesOffset + kEntryBytes * BBMgr_Skip_Avaya::kHeadEntries + 168 == BBMgr_Skip_Avaya::kHeadBytes);

// The head buffer: four heads, cleared, in a somewhat larger host buffer.
constexpr uint32_t kHeadBufferBytes = 1812;
constexpr uint32_t kHeadsBytes = BBMgr_Skip_Avaya::kMaxSockets * BBMgr_Skip_Avaya::kHeadBytes;
// Page buffers carry some room beyond the page.
constexpr uint32_t kPageSlack = 100;

constexpr uint8_t kMarker[2] = {0x85, 0x19};
constexpr uint32_t kMarkerSpareOffset = 1;
constexpr uint32_t kEccSpareOffset = 3;
constexpr int kQuarterDataBytes = 512;
constexpr int kEccBytes = 13;
constexpr int kEccT = 8;

} // namespace

BBMgr_Skip_Avaya::BBMgr_Skip_Avaya(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_Avaya::~BBMgr_Skip_Avaya()
{
    for (unsigned char*& page : m_HeadPage_p) {
        if (page != nullptr) {
            m_flash_prog_api_p->MemFree(page);
            page = nullptr;
        }
    }
    if (m_BootHead_p != nullptr) {
        m_flash_prog_api_p->MemFree(m_BootHead_p);
        m_BootHead_p = nullptr;
    }
    kern::dbg_printf("BBMgr_Skip: dtor\n");
}

BadBlockMgr* BBMgr_Skip_Avaya::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_Avaya>(params); }

void BBMgr_Skip_Avaya::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;

    // The QMP table, every feature optional here.
    char name[PartitionTable::kNameSize];
    for (int n = 0; n < kPartitions; ++n) {
        m_dwPartStart[n] = kUnused;
        m_dwPartEnd[n] = kUnused;
        m_dwPartLength[n] = 0;
        PartitionTable::FeatureName(name, sizeof name, "QMP", n + 1, "Start");
        api->SFValueGet(name, &m_dwPartStart[n]);
        PartitionTable::FeatureName(name, sizeof name, "QMP", n + 1, "End");
        api->SFValueGet(name, &m_dwPartEnd[n]);
        PartitionTable::FeatureName(name, sizeof name, "QMP", n + 1, "Length");
        api->SFValueGet(name, &m_dwPartLength[n]);
    }
    m_blocksize = m_pages_per_blk * m_mainarea_sz_bytes;
    if (!TableCheck())
        return;

    GapsDeselect();

    kern::dbg_printf("m_blocksize = 0x%X\n", m_blocksize);
    api->SectorSelSet(1, 0, 1);
    api->SectorSelCommit(0, 0, 0);

    for (int i = 0; i + 1 < kPartitions && IsUsed(i); ++i) {
        if (IsUsed(i + 1) && m_dwPartStart[i + 1] != m_dwPartEnd[i] + 1) {
            api->EvtLogPost("BBMgr_Skip_Avaya::Initialize===> Partition table check failed!");
            PostF("Partition %d start %d not contiguous with Parition %d end %d\n", i + 1, int(m_dwPartStart[i + 1]),
                  i, int(m_dwPartEnd[i]));
            api->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
            return;
        }
    }

    if (m_BootHead_p == nullptr) {
        m_BootHead_p = static_cast<unsigned char*>(api->MemAlloc(kHeadBufferBytes));
        if (m_BootHead_p == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No Enough memory allocated\n");
            return;
        }
        std::memset(m_BootHead_p, 0, kHeadsBytes);
    }
    for (unsigned char*& page : m_HeadPage_p) {
        if (page != nullptr)
            continue;
        page = static_cast<unsigned char*>(api->MemAlloc(m_page_total_bytes + kPageSlack));
        if (page == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, "No Enough memory allocated\n");
            return;
        }
        std::memset(page, 0xFF, m_page_total_bytes + kPageSlack);
    }
}

bool BBMgr_Skip_Avaya::TableCheck()
{
    // The head page: the head in the first quarter, each quarter's code over
    // its first 512 bytes, each code in its quarter of the spare area.
    if (m_mainarea_sz_bytes / 4 < uint32_t(kQuarterDataBytes) ||
        m_spare_sz_bytes / 4 < kEccSpareOffset + uint32_t(kEccBytes)) {
        RaiseF(553, __LINE__, _BBFileName,
               "Skip Avaya needs a page of at least 2048 + 64 bytes for its boot head, the device has %u + %u",
               m_mainarea_sz_bytes, m_spare_sz_bytes);
        return false;
    }
    // Offsets and sizes are 32-bit byte counts.
    if (uint64_t{m_dev_blocks} * m_blocksize > 0xFFFFFFFFull) {
        RaiseF(553, __LINE__, _BBFileName, "Skip Avaya: %u blocks of %u bytes exceed the boot head's 32-bit offsets",
               m_dev_blocks, m_blocksize);
        return false;
    }
    // The table ends at its first unused partition: the tail behind the last
    // used one is left out of the job, so a partition given after the end
    // would silently never be programmed.
    int first_unused = -1;
    for (int n = 0; n < kPartitions; ++n) {
        if (IsUsed(n) && first_unused >= 0) {
            RaiseF(553, __LINE__, _BBFileName, "Skip Avaya: partition %d is used after the unused partition %d",
                   n + 1, first_unused + 1);
            return false;
        }
        if (!IsUsed(n) && first_unused < 0)
            first_unused = n;
        if (n < kHeadEntries && !IsUsed(n)) {
            RaiseF(553, __LINE__, _BBFileName,
                   "Skip Avaya: partition %d (\"%s\") is unused, the boot head needs partitions 1 to %d", n + 1,
                   kHeadNames[n], kHeadEntries);
            return false;
        }
        if (!IsUsed(n))
            continue;
        const uint32_t start = m_dwPartStart[n];
        const uint32_t end = m_dwPartEnd[n];
        if (end < start || end >= m_dev_blocks) {
            RaiseF(553, __LINE__, _BBFileName,
                   "Skip Avaya: partition %d (blocks %u to %u) does not lie on the device's %u blocks", n + 1, start,
                   end, m_dev_blocks);
            return false;
        }
        if (m_dwPartLength[n] > end - start + 1) {
            RaiseF(553, __LINE__, _BBFileName, "Skip Avaya: partition %d Length %u exceeds its %u blocks", n + 1,
                   m_dwPartLength[n], end - start + 1);
            return false;
        }
    }
    return true;
}

void BBMgr_Skip_Avaya::DeselectRange(uint64_t first, uint64_t end)
{
    // Never outside the device.
    for (uint64_t b = first; b < end && b < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 0);
}

void BBMgr_Skip_Avaya::GapsDeselect()
{
    const uint64_t blocks = m_dev_blocks;
    for (int n = kPartitions - 1; n >= 0; --n) {
        const bool previous_used = n > 0 && IsUsed(n - 1);
        // The first block after the data of the partition before.
        const uint64_t previous_end = previous_used ? uint64_t{m_dwPartStart[n - 1]} + m_dwPartLength[n - 1] : 0;
        uint64_t gap = 0;
        if (!IsUsed(n)) {
            // Behind the data of the last used partition, to the device's end.
            if (previous_used && previous_end < blocks) {
                gap = blocks - previous_end;
                DeselectRange(previous_end, blocks);
            }
        } else {
            const uint64_t start = m_dwPartStart[n];
            if (n == kPartitions - 1 && start + m_dwPartLength[n] != blocks)
                DeselectRange(start + m_dwPartLength[n], blocks);
            if (n == 0)
                gap = start;
            else if (previous_used && previous_end <= start)
                gap = start - previous_end;
            DeselectRange(start - gap, start);
        }
        m_dwPartGapBlks[n] = static_cast<uint32_t>(gap);
        m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
}

bool BBMgr_Skip_Avaya::BadBlocksReadNotify()
{
    const bool declined = BadBlockMgr::BadBlocksReadNotify();
    if (!declined)
        GenerateHead();
    return declined;
}

int BBMgr_Skip_Avaya::GenerateHead()
{
    const uint64_t block_bytes = m_blocksize;
    uint64_t offset[kMaxSockets] = {};
    uint64_t extent[kMaxSockets] = {};
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* head = m_BootHead_p + kHeadBytes * s;
        std::memset(head, 0, kHeadBytes);
        PutLe32(head, kMagic);
        PutLe32(head + 4, kHeadEntries);
    }
    for (int j = 0; j < kHeadEntries; ++j) {
        unsigned long first[kMaxSockets] = {};
        unsigned long last[kMaxSockets] = {};
        if (j == 0)
            BlockNumTranslate(m_dwPartStart[0], first);
        BlockNumTranslate(m_dwPartEnd[j], last);
        for (int s = 0; s < kMaxSockets; ++s) {
            // Each entry starts where the one before ends on this socket.
            offset[s] = j == 0 ? first[s] * block_bytes : offset[s] + extent[s];
            const uint64_t b = offset[s] / block_bytes;
            extent[s] = (last[s] - b + 1) * block_bytes;
            unsigned char* entry = m_BootHead_p + kHeadBytes * s + kEntriesOffset + kEntryBytes * j;
            PutLe32(entry, static_cast<uint32_t>(offset[s]));
            PutLe32(entry + 4, static_cast<uint32_t>(m_dwPartLength[j] * block_bytes));
            PutLe32(entry + 8, static_cast<uint32_t>(extent[s]));
            std::strncpy(reinterpret_cast<char*>(entry + kNameOffset), kHeadNames[j], kNameBytes);
        }
    }
    return 0;
}

void BBMgr_Skip_Avaya::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                   ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk != 0 || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    const uint32_t quarter = m_mainarea_sz_bytes / 4;
    const uint32_t spare_quarter = m_spare_sz_bytes / 4;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* buf = m_HeadPage_p[s];
        std::memset(buf, 0xFF, m_page_total_bytes);
        std::memcpy(buf, m_BootHead_p + kHeadBytes * s, kHeadBytes);
        unsigned char* spare = buf + m_mainarea_sz_bytes;
        std::memcpy(spare + kMarkerSpareOffset, kMarker, sizeof kMarker);
        for (uint32_t q = 0; q < 4; ++q)
            bch_ecc(buf + q * quarter, kQuarterDataBytes, spare + q * spare_quarter + kEccSpareOffset, kEccBytes, kEccT);
        data_p[s] = buf;
    }
}

int BBMgr_Skip_Avaya::bch_ecc(const unsigned char* data, int length, unsigned char* ecc, int eccBytes, int t)
{
    if (int64_t{8} * length != 4096 + int64_t{8} * eccBytes - int64_t{13} * t)
        return -1;
    const int generator_t = t == 8 || t == 12 ? t : 4;
    BchParityLfsr& lfsr = Gf13BchEncoder(generator_t);
    lfsr.FeedMsbFirst(data, size_t(length));
    const int degree = 13 * generator_t;
    for (int q = 0; q < eccBytes; ++q)
        ecc[q] = lfsr.RemainderByte(degree - 8 - 8 * q);
    return 0;
}
