#include "bbm/schemes/skip/BBMgr_Mixed_MM2012.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("BBM Mixed MM2012", 287, "..\\BBMgr_Mixed_MM2012", BBMgr_Mixed_MM2012::Construct);

namespace {

const char* const kPrefix = "MM2012";
const char* const kReservedName = "MON: Number of Reserved blocks";
const char* const kNextReservedName = "MON: Next Block of Reserved Area";
const char* const kForceFillName = "MON: Force filling FF to reserved bad block tables";
const char* const kEccSwapName = "ECC Byte Swap Enable";
const char* const kHeaderVersionName = "bootHeaderVersion";
const char* const kStartBootAddrName = "StartBootAddr";
const char* const kNoMemory = "No Enough memory allocated\n";
const char* const kOverDevice = "Partition start block over the device size\n";

constexpr uint32_t kLargePageMain = 2048;
constexpr uint32_t kLargePageSpare = 64;

// Header words 0 to 19 of the three versions; words 1 to 3 are the copy's own.
constexpr uint32_t kHeaderTableWords = 20;
constexpr uint32_t kHeaderWords[3][kHeaderTableWords] = {
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A, 0x00090005},
    {0xA1ACED00, 0, 0, 0, 1, 0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
     0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189, 0x00070004},
};

// The boot information page.
constexpr uint32_t kInstRecordBytes = 200;
constexpr uint32_t kInst2Offset = 100;
constexpr uint32_t kRawStartField = 400;
constexpr uint32_t kRscCountField = 416;
constexpr uint32_t kRscRecords = 420;
constexpr uint32_t kRscRecordBytes = 32;
constexpr uint32_t kClosingField = 2044;
constexpr uint8_t kClosingBytes[4] = {0x34, 0x12, 0x55, 0xAA};
static_assert(kInstRecordBytes * BBMgr_Mixed_MM2012::kMaxInstances <= kRawStartField);
static_assert(kRscRecords + kRscRecordBytes * BBMgr_Mixed_MM2012::kMaxRSC <= kClosingField);
static_assert(kClosingField + sizeof kClosingBytes <= kLargePageMain);

const char* KindName(BBMgr_Mixed_MM2012::Kind kind)
{
    switch (kind) {
    case BBMgr_Mixed_MM2012::KIND_BOOT:
        return "bootloader copy";
    case BBMgr_Mixed_MM2012::KIND_RSC:
        return "RSC partition";
    case BBMgr_Mixed_MM2012::KIND_INST:
        return "ARM DSP instance";
    case BBMgr_Mixed_MM2012::KIND_INST2:
        return "ARM DSP second image";
    default:
        return "partition";
    }
}

} // namespace

BBMgr_Mixed_MM2012::BBMgr_Mixed_MM2012(BB_SCHEME_CTOR_PARAMS)
    : BlockMapScheme(BB_SCHEME_CTOR_ARGS, _BBFileName), m_dwReservedBlks(16), m_dwNextReservedBlk(m_dev_blocks)
{
}

BBMgr_Mixed_MM2012::~BBMgr_Mixed_MM2012()
{
    kern::dbg_printf("BBMgr_Mixed_MM2012: dtor\n");
    TableFree();
    FlashProgAPI* api = m_flash_prog_api_p;
    auto release = [api](auto*& p) {
        if (p != nullptr) {
            api->MemFree(p);
            p = nullptr;
        }
    };
    for (int j = 0; j < int(kBootCopies); ++j) {
        release(m_BootHdr_p[j]);
        release(m_BootPage_p[j]);
    }
    for (unsigned char*& page : m_BootInfoPage_p)
        release(page);
    delete[] m_dwAttr_p;
    m_dwAttr_p = nullptr;
}

BadBlockMgr* BBMgr_Mixed_MM2012::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Mixed_MM2012>(params);
}

BBMgr_Mixed_MM2012::Decoded BBMgr_Mixed_MM2012::DecodeAttribute(uint32_t attribute)
{
    const uint32_t code = attribute >> 24;
    if (code >= 0x20 && code <= 0x2F)
        return {KIND_BOOT, code - 0x20};
    if (code == 0x30)
        return {KIND_RAW, 0};
    if (code >= 0x40 && code <= 0x6F)
        return {KIND_RSC, code - 0x40};
    if (code >= 0x70 && code <= 0x9F)
        return {KIND_RSC_AUX, code - 0x70};
    if (code >= 0xA0 && code <= 0xAF)
        return {KIND_INST, code - 0xA0};
    if (code >= 0xB0 && code <= 0xBF)
        return {KIND_INST2, code - 0xB0};
    return {KIND_NONE, 0};
}

uint32_t BBMgr_Mixed_MM2012::PagesOf(uint32_t size_byte) const
{
    return static_cast<uint32_t>((uint64_t{size_byte} + m_mainarea_sz_bytes - 1) / m_mainarea_sz_bytes);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void BBMgr_Mixed_MM2012::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    m_dwBootHdrWords = kBootHeaderWords;
    m_dwNumBoot = m_dwNumRSC = m_dwNumRSCAux = m_dwNumInst = m_dwNumInst2 = 0;
    m_dwRSCWindowBlks = 25;
    m_dwInstWindowBlks = 80;
    if (m_dwAttr_p == nullptr) {
        m_dwAttr_p = new (std::nothrow) uint32_t[kAttributes];
        if (m_dwAttr_p == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, kNoMemory);
            return;
        }
    }

    // Every attribute feature must exist, also behind the end of the table.
    char name[PartitionTable::kNameSize];
    for (uint32_t n = 1; n <= kAttributes; ++n) {
        PartitionTable::FeatureName(name, sizeof name, kPrefix, n, "Attribute");
        if (!SFValueGetPrivate(name, &m_dwAttr_p[n - 1], __LINE__, _BBFileName))
            return;
    }
    // The partitions of the table: the entries up to its end.
    bool has_raw = false;
    for (uint32_t k = 0; k < kAttributes && m_dwAttr_p[k] != kEndOfTable; ++k) {
        switch (DecodeAttribute(m_dwAttr_p[k]).kind) {
        case KIND_BOOT: ++m_dwNumBoot; break;
        case KIND_RAW: has_raw = true; break;
        case KIND_RSC: ++m_dwNumRSC; break;
        case KIND_RSC_AUX: ++m_dwNumRSCAux; break;
        case KIND_INST: ++m_dwNumInst; break;
        case KIND_INST2: ++m_dwNumInst2; break;
        case KIND_NONE: break;
        }
    }
    if (!TableLimitsCheck(has_raw) || !TableAllocate() || !TableRead())
        return;

    if (m_spare_sz_words * m_dev_word_size != kLargePageSpare || m_mainarea_sz_bytes < kLargePageMain) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "Only Large page devices supportted by this BBM now");
        return;
    }

    if (!api->SFValueGet(kReservedName, &m_dwReservedBlks)) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "Missed Special Feature 'MON: Number of Reserved blocks'");
        return;
    }
    if (m_dwReservedBlks > m_dev_blocks) {
        api->ExceptionThrow(553, __LINE__, _BBFileName,
                            "the value of 'MON: Number of Reserved blocks' is over range!");
        return;
    }
    if (uint64_t{m_dwReservedBlks} * 4 + 4 >= m_mainarea_sz_bytes) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "No Enough space for the BB table\n");
        return;
    }
    kern::dbg_printf("Number of Reserved blocks=#%d\n", int(m_dwReservedBlks));

    uint32_t value = 0;
    if (api->SFValueGet(m_spec_func_spare_area_type, &value) && value != 0) {
        m_bUpdateEcc = true;
        kern::dbg_printf("Need to Update ECC field\n");
    }
    if (api->SFValueGet(kEccSwapName, &value))
        m_bEccByteSwap = value != 0;
    if (api->SFValueGet(kForceFillName, &value))
        m_bForceFillFF = value == 1;
    api->SFValueGet(kHeaderVersionName, &m_dwBootHeaderVersion);
    api->SFValueGet(kStartBootAddrName, &m_dwStartBootAddr);

    for (uint32_t d = 0; d < m_dwNumInst; ++d) {
        snprintf(name, sizeof name, "ARMDSP Checksum %d ", int(d));
        if (!SFValueGetPrivate(name, &m_dwInstChecksum_p[d], __LINE__, _BBFileName))
            return;
    }
    api->SFValueGet(kNextReservedName, &m_dwNextReservedBlk);

    // The reserved pool takes no image data.
    for (uint32_t b = m_dev_blocks - m_dwReservedBlks; b < m_dev_blocks; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);

    if (!BlockMapsAllocate())
        return;
    for (uint32_t j = 0; j < kBootCopies; ++j) {
        if (m_BootHdr_p[j] == nullptr)
            m_BootHdr_p[j] = static_cast<uint32_t*>(api->MemAlloc(kBootHeaderWords * 4));
        if (m_BootPage_p[j] == nullptr)
            m_BootPage_p[j] = static_cast<unsigned char*>(api->MemAlloc(m_page_total_bytes));
        if (m_BootHdr_p[j] == nullptr || m_BootPage_p[j] == nullptr) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, kNoMemory);
            return;
        }
    }
}

bool BBMgr_Mixed_MM2012::TableLimitsCheck(bool has_raw)
{
    const struct {
        uint32_t count;
        uint32_t limit;
        Kind kind;
    } limits[] = {
        {m_dwNumBoot, kBootCopies, KIND_BOOT},
        {m_dwNumRSC, kMaxRSC, KIND_RSC},
        {m_dwNumInst, kMaxInstances, KIND_INST},
    };
    for (const auto& l : limits) {
        if (l.count > l.limit) {
            RaiseF(553, __LINE__, _BBFileName, "MM2012 table: %u %s entries, at most %u fit the device layout",
                   l.count, KindName(l.kind), l.limit);
            return false;
        }
    }
    if (m_dwNumInst2 < m_dwNumInst) {
        RaiseF(553, __LINE__, _BBFileName,
               "MM2012 table: %u ARM DSP instances but %u second images, every instance needs both", m_dwNumInst,
               m_dwNumInst2);
        return false;
    }
    if (!has_raw || m_dwNumRSC == 0 || m_dwNumInst == 0) {
        m_flash_prog_api_p->ExceptionThrow(
            553, __LINE__, _BBFileName,
            "MM2012 table needs a RAW partition, an RSC partition and an ARM DSP instance");
        return false;
    }
    return true;
}

bool BBMgr_Mixed_MM2012::TableAllocate()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    // The arrays follow the table's counts, which a new Initialize may change.
    TableFree();
    bool ok = true;
    auto words = [&](uint32_t*& p, uint32_t count) {
        if (count == 0 || !ok)
            return;
        p = static_cast<uint32_t*>(api->MemAlloc(count * 4));
        if (p == nullptr)
            ok = false;
        else
            std::fill_n(p, count, 0u);
    };
    if (ok) {
        m_RSCAux_p = static_cast<RSCAux*>(api->MemAlloc(kRSCAuxRecords * sizeof(RSCAux)));
        ok = m_RSCAux_p != nullptr;
        if (ok)
            std::fill_n(m_RSCAux_p, kRSCAuxRecords, RSCAux{0, 0, 0});
    }
    for (uint32_t** p : {&m_dwBootStartBlk, &m_dwBootStartPage, &m_dwBootSizeByte, &m_dwBootPages})
        words(*p, m_dwNumBoot);
    for (uint32_t** p : {&m_dwRSCStartBlk, &m_dwRSCStartPage, &m_dwRSCSizeByte, &m_dwRSCPages, &m_dwRSCEndBlk,
                         &m_dwRSCAttr})
        words(*p, m_dwNumRSC);
    for (uint32_t** p : {&m_dwInstStartBlk, &m_dwInstStartPage, &m_dwInstSizeByte, &m_dwInstPages, &m_dwInstEndBlk,
                         &m_dwInstChecksum_p})
        words(*p, m_dwNumInst);
    for (uint32_t** p : {&m_dwInst2StartBlk, &m_dwInst2StartPage, &m_dwInst2SizeByte, &m_dwInst2Pages,
                         &m_dwInst2EndBlk})
        words(*p, m_dwNumInst2);
    for (unsigned char*& page : m_BootInfoPage_p) {
        if (ok && page == nullptr) {
            page = static_cast<unsigned char*>(api->MemAlloc(m_page_total_bytes));
            ok = page != nullptr;
        }
    }
    if (!ok) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, kNoMemory);
        return false;
    }
    return true;
}

void BBMgr_Mixed_MM2012::TableFree()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t** p : {&m_dwBootStartBlk, &m_dwBootStartPage, &m_dwBootSizeByte, &m_dwBootPages, &m_dwRSCStartBlk,
                         &m_dwRSCStartPage, &m_dwRSCSizeByte, &m_dwRSCPages, &m_dwRSCEndBlk, &m_dwRSCAttr,
                         &m_dwInstStartBlk, &m_dwInstStartPage, &m_dwInstSizeByte, &m_dwInstPages, &m_dwInstEndBlk,
                         &m_dwInstChecksum_p, &m_dwInst2StartBlk, &m_dwInst2StartPage, &m_dwInst2SizeByte,
                         &m_dwInst2Pages, &m_dwInst2EndBlk}) {
        if (*p != nullptr) {
            api->MemFree(*p);
            *p = nullptr;
        }
    }
    if (m_RSCAux_p != nullptr) {
        api->MemFree(m_RSCAux_p);
        m_RSCAux_p = nullptr;
    }
}

bool BBMgr_Mixed_MM2012::ValuesRead(uint32_t n, uint32_t& start_blk, uint32_t* start_page, uint32_t* size_byte,
                                    const char* over)
{
    char name[PartitionTable::kNameSize];
    PartitionTable::FeatureName(name, sizeof name, kPrefix, n, "StartBlk");
    if (!SFValueGetPrivate(name, &start_blk, __LINE__, _BBFileName))
        return false;
    if (over != nullptr && start_blk > m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, over);
        return false;
    }
    if (start_page == nullptr)
        return true;
    PartitionTable::FeatureName(name, sizeof name, kPrefix, n, "StartPage");
    if (!SFValueGetPrivate(name, start_page, __LINE__, _BBFileName))
        return false;
    PartitionTable::FeatureName(name, sizeof name, kPrefix, n, "SizeByte");
    return SFValueGetPrivate(name, size_byte, __LINE__, _BBFileName);
}

bool BBMgr_Mixed_MM2012::TableRead()
{
    const uint64_t block_pages = m_pages_per_blk;
    char name[PartitionTable::kNameSize];
    uint32_t n = 0;
    // An image of a window: its values, its pages and the block after its
    // data, entry i of the kind's arrays.
    auto windowed = [&](uint32_t i, uint32_t* start, uint32_t* page, uint32_t* size, uint32_t* pages, uint32_t* end,
                        const char* over) {
        if (!ValuesRead(n, start[i], &page[i], &size[i], over))
            return false;
        pages[i] = PagesOf(size[i]);
        end[i] = static_cast<uint32_t>(start[i] + (pages[i] + block_pages - 1) / block_pages);
        return true;
    };
    // Which index of each kind the table has given; each once.
    uint64_t seen[KIND_INST2 + 1] = {};
    for (n = 1; n <= kAttributes; ++n) {
        uint32_t attribute = 0;
        PartitionTable::FeatureName(name, sizeof name, kPrefix, n, "Attribute");
        if (!SFValueGetPrivate(name, &attribute, __LINE__, _BBFileName))
            return false;
        const Decoded d = DecodeAttribute(attribute);
        const uint32_t count = d.kind == KIND_BOOT    ? m_dwNumBoot
                               : d.kind == KIND_RSC   ? m_dwNumRSC
                               : d.kind == KIND_INST  ? m_dwNumInst
                               : d.kind == KIND_INST2 ? m_dwNumInst2
                                                      : kRSCAuxRecords;
        if (d.kind != KIND_NONE && d.kind != KIND_RAW) {
            const uint64_t bit = uint64_t{1} << d.index;
            if (d.index >= count || (seen[d.kind] & bit) != 0) {
                RaiseF(553, __LINE__, _BBFileName,
                       "MM2012 Partition %u Attribute 0x%08X: %s %u %s", n, attribute, KindName(d.kind), d.index,
                       d.index >= count ? "is beyond the table's entries of its kind" : "is given twice");
                return false;
            }
            seen[d.kind] |= bit;
        }
        const uint32_t i = d.index;
        uint32_t start = 0;
        switch (d.kind) {
        case KIND_BOOT:
            if (!ValuesRead(n, m_dwBootStartBlk[i], &m_dwBootStartPage[i], &m_dwBootSizeByte[i], kOverDevice))
                return false;
            m_dwBootPages[i] = PagesOf(m_dwBootSizeByte[i]);
            break;
        case KIND_RAW:
            if (!ValuesRead(n, start, nullptr, nullptr, "Partition RAW start block over the device size\n"))
                return false;
            m_dwRawStartCfg = start;
            for (int s = 0; s < kMaxSockets; ++s) {
                m_startRaw[s] = start;
                m_endRaw[s] = start + 2;
            }
            break;
        case KIND_RSC:
            if (!windowed(i, m_dwRSCStartBlk, m_dwRSCStartPage, m_dwRSCSizeByte, m_dwRSCPages, m_dwRSCEndBlk,
                          "Partition RSC start block over the device size\n"))
                return false;
            m_dwRSCAttr[i] = attribute & 0x00FFFFFFu;
            break;
        case KIND_RSC_AUX:
            if (!ValuesRead(n, m_RSCAux_p[i].StartBlk, &m_RSCAux_p[i].StartPage, &m_RSCAux_p[i].SizeByte, nullptr))
                return false;
            break;
        case KIND_INST:
            if (!windowed(i, m_dwInstStartBlk, m_dwInstStartPage, m_dwInstSizeByte, m_dwInstPages, m_dwInstEndBlk,
                          kOverDevice))
                return false;
            break;
        case KIND_INST2:
            if (!windowed(i, m_dwInst2StartBlk, m_dwInst2StartPage, m_dwInst2SizeByte, m_dwInst2Pages,
                          m_dwInst2EndBlk, kOverDevice))
                return false;
            break;
        case KIND_NONE:
            break;
        }
        if (attribute == kEndOfTable)
            break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Translation and counts
// ---------------------------------------------------------------------------

uint32_t BBMgr_Mixed_MM2012::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwReservedBlks);
}

uint32_t BBMgr_Mixed_MM2012::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Mixed_MM2012::BBMDisturbBlankCheck() { return 1; }

// ---------------------------------------------------------------------------
// After the scan
// ---------------------------------------------------------------------------

bool BBMgr_Mixed_MM2012::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    FlashProgAPI* api = m_flash_prog_api_p;
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t listed = m_bad_blk_listed[s];
        const BadBlkTable* b = m_bad_blk_list_p[s];
        bool reject = false;
        if (listed > m_dwReservedBlks) {
            PostF("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(listed),
                  int(SocketNumChange(s + 1)), int(m_dwReservedBlks));
            reject = true;
        } else if (listed >= 3 && b[0].dwBlkNum == 1 && b[1].dwBlkNum == 2 && b[2].dwBlkNum == 3) {
            api->EvtLogPost("All three bootloader block are bad. Bad device \n");
            reject = true;
        }
        if (reject && api->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) == 0)
            declined = true;
        std::memset(m_BootInfoPage_p[s], 0xFF, m_page_total_bytes);
    }
    if (!declined)
        MapBlocks();
    BootPagesBuild();
    for (int s = 0; s < kMaxSockets; ++s)
        BootInfoPageBuild(s);
    return declined;
}

bool BBMgr_Mixed_MM2012::WindowMap(int s, uint32_t start, uint32_t blocks, uint32_t end, uint32_t* mapped)
{
    unsigned long phys[kMaxSockets] = {};
    const uint64_t window_end = uint64_t{start} + blocks;
    for (uint64_t b = start; b < window_end && b < m_dev_blocks; ++b) {
        BlockNumTranslate_Skip(static_cast<unsigned long>(b), phys, start);
        // A block behind the data that bad blocks push out of the window
        // would land on the block after it, which is another's.
        m_dwBlockMap[s][b] = phys[s] < window_end ? static_cast<uint32_t>(phys[s]) : kNoBlock;
    }
    *mapped = MapAt(s, end);
    return end < window_end && *mapped < window_end;
}

void BBMgr_Mixed_MM2012::MapBlocks()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        const uint32_t listed = m_bad_blk_listed[s];
        const BadBlkTable* bad = m_bad_blk_list_p[s];
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            map[b] = b;
        // A bad block is left unwritten on this socket: bootloader blocks 0
        // to 3 and any other outside the partitions (whose own blocks are
        // mapped around their bad blocks below).
        for (uint32_t k = 0; k < listed; ++k)
            if (bad[k].dwBlkNum < m_dev_blocks)
                map[bad[k].dwBlkNum] = kNoBlock;
        api->SectorSelSet(1, 0, 1);
        m_dwInstAreaEnd[s] = m_dwInstStartBlk[m_dwNumInst - 1] + m_dwInstWindowBlks;
        m_dwLastBlk[s] = m_dev_blocks - 1;

        // The RAW partition slides up past bad blocks, from its configured
        // start at every scan.
        const uint32_t configured = m_dwRawStartCfg;
        uint64_t start = configured;
        uint64_t end = start + 2;
        for (uint32_t k = 0; k < listed; ++k) {
            const uint32_t b = bad[k].dwBlkNum;
            if (start <= b && b <= end) {
                start = uint64_t{b} + 1;
                end = uint64_t{b} + 3;
            }
        }
        m_startRaw[s] = static_cast<uint32_t>(start);
        m_endRaw[s] = static_cast<uint32_t>(end);
        if (end >= m_dwRSCStartBlk[0]) {
            kern::dbg_printf("m_endRaw[socket]=%d,m_dwRSCStartBlk[0]=%d", int(m_endRaw[s]), int(m_dwRSCStartBlk[0]));
            api->ExceptionThrow(553, __LINE__, _BBFileName, "Too many bad blocks in RAW Persitence Partition\n");
            return;
        }
        for (uint32_t d = 0; d < 3; ++d)
            map[configured + d] = static_cast<uint32_t>(start + d);
        // The blocks the RAW partition slid onto now hold its data: the
        // blocks of the image there are not written on this socket.
        for (uint64_t b = uint64_t{configured} + 3; b <= end; ++b)
            map[b] = kNoBlock;
        api->SectorSelSet(1, static_cast<uint32_t>(start), 1);

        for (uint32_t k = 0; k < m_dwNumRSC; ++k) {
            if (m_dwRSCStartBlk[k] >= m_dev_blocks) {
                kern::dbg_printf("Not Flash RSC data!!!!\n");
                continue;
            }
            uint32_t mapped = 0;
            if (!WindowMap(s, m_dwRSCStartBlk[k], m_dwRSCWindowBlks, m_dwRSCEndBlk[k], &mapped)) {
                kern::dbg_printf("m_dwRSCEndBlk[%d] = %d, m_dwBlockMap[socket] = %d\n", int(k), int(m_dwRSCEndBlk[k]),
                                 int(mapped));
                api->ExceptionThrow(553, __LINE__, _BBFileName, "Too many bad blocks in RSC Partition\n");
                return;
            }
        }
        for (uint32_t j = 0; j < m_dwNumInst; ++j) {
            if (m_dwInstStartBlk[j] >= m_dev_blocks)
                continue;
            uint32_t mapped = 0;
            if (!WindowMap(s, m_dwInstStartBlk[j], m_dwInstWindowBlks, m_dwInst2EndBlk[j], &mapped)) {
                RaiseF(553, __LINE__, _BBFileName, "Too many bad blocks in ARM DSP instance %d Partition\n", int(j));
                return;
            }
        }
    }
    api->SectorSelCommit(0, 0, 0);
}

void BBMgr_Mixed_MM2012::BootPagesBuild()
{
    for (uint32_t j = 0; j < kBootCopies; ++j)
        std::memset(m_BootPage_p[j], 0xFF, m_page_total_bytes);
    if (m_dwBootHeaderVersion > 2) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Not valid bootloader header version \n");
        return;
    }
    const uint32_t* table = kHeaderWords[m_dwBootHeaderVersion];
    for (uint32_t j = 0; j < m_dwNumBoot; ++j) {
        uint32_t* header = m_BootHdr_p[j];
        std::fill_n(header, kBootHeaderWords, 0u);
        std::copy_n(table, kHeaderTableWords, header);
        header[1] = m_dwStartBootAddr;
        header[2] = m_dwBootPages[j];
        header[3] = m_dwBootStartBlk[j];
        for (uint32_t w = 0; w < kBootHeaderWords; ++w)
            PutLe32(m_BootPage_p[j] + 4 * w, header[w]);
    }
}

void BBMgr_Mixed_MM2012::BootInfoPageBuild(int s)
{
    unsigned char* page = m_BootInfoPage_p[s];
    for (uint32_t j = 0; j < m_dwNumInst; ++j) {
        unsigned char* first = page + kInstRecordBytes * j;
        PutLe32(first + 0, MapAt(s, m_dwInstStartBlk[j]));
        PutLe32(first + 4, m_dwInstPages[j]);
        PutLe32(first + 8, m_dwInstSizeByte[j]);
        PutLe32(first + 12, m_dwInstChecksum_p[j]);
        unsigned char* second = first + kInst2Offset;
        PutLe32(second + 0, MapAt(s, m_dwInst2StartBlk[j]));
        PutLe32(second + 4, 0);
        PutLe32(second + 8, m_dwInst2Pages[j]);
        PutLe32(second + 12, m_dwInst2SizeByte[j]);
        PutLe32(second + 16, 1);
        PutLe32(second + 20, 1);
    }
    PutLe32(page + kRawStartField + 0, m_startRaw[s]);
    PutLe32(page + kRawStartField + 4, m_endRaw[s]);
    PutLe32(page + kRawStartField + 8, m_dwInstAreaEnd[s]);
    PutLe32(page + kRawStartField + 12, m_dwLastBlk[s]);
    PutLe32(page + kRscCountField, m_dwNumRSC);
    for (uint32_t k = 0; k < m_dwNumRSC; ++k) {
        unsigned char* record = page + kRscRecords + kRscRecordBytes * k;
        PutLe32(record + 0, m_dwRSCAttr[k]);
        PutLe32(record + 4, m_RSCAux_p[k].StartBlk);
        PutLe32(record + 8, m_RSCAux_p[k].StartPage);
        PutLe32(record + 12, m_RSCAux_p[k].SizeByte);
        PutLe32(record + 16, MapAt(s, m_dwRSCStartBlk[k]));
        PutLe32(record + 20, m_dwRSCStartPage[k]);
        PutLe32(record + 24, m_dwRSCPages[k]);
        PutLe32(record + 28, m_dwRSCSizeByte[k]);
    }
    std::memcpy(page + kClosingField, kClosingBytes, sizeof kClosingBytes);
}

// ---------------------------------------------------------------------------
// Page data
// ---------------------------------------------------------------------------

void BBMgr_Mixed_MM2012::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    unsigned char* image = data_p[0];
    auto info_pages = [&] {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_BootInfoPage_p[s];
    };
    auto plain = [&] {
        mode = DATA_MODE_COMMON;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = image;
    };

    if (blk == 0) {
        if (page + 1 == m_pages_per_blk)
            info_pages();
    } else if (blk <= kBootCopies && blk - 1 < m_dwNumBoot) {
        // The header page first, then the copy's image pages one page later.
        unsigned char* source = m_BootPage_p[blk - 1];
        if (page > 0) {
            unsigned char* previous[kMaxSockets] = {};
            DATA_MODE_E previous_mode = DATA_MODE_COMMON;
            BadBlockMgr::PageDataGet(blk, page - 1, previous_mode, previous, ipi);
            source = previous[0];
        }
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = MapAt(s, static_cast<uint32_t>(blk)) == kNoBlock ? nullptr : source;
    }
    if (blk == m_dwRawStartCfg) {
        if (page == 0)
            info_pages();
        else
            plain();
    }
    const uint64_t rsc_start = m_dwNumRSC > 0 ? m_dwRSCStartBlk[0] : kNoBlock;
    bool in_window = rsc_start <= blk && blk <= rsc_start + m_dwRSCWindowBlks;
    for (uint32_t j = 0; j < m_dwNumInst && !in_window; ++j)
        in_window = m_dwInstStartBlk[j] <= blk && blk <= uint64_t{m_dwInstStartBlk[j]} + m_dwInstWindowBlks;
    if (in_window)
        plain();
    // A block the map leaves without a physical block on a socket (a bad
    // bootloader block, the block the RAW partition slid onto, a block pushed
    // out of its window, a bad block outside the partitions) is not written
    // there.
    bool unwritten = false;
    for (int s = 0; s < kMaxSockets; ++s)
        unwritten |= MapAt(s, static_cast<uint32_t>(blk)) == kNoBlock;
    if (!unwritten)
        return;
    if (mode == DATA_MODE_COMMON)
        for (int s = 1; s < kMaxSockets; ++s)
            data_p[s] = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s)
        if (MapAt(s, static_cast<uint32_t>(blk)) == kNoBlock)
            data_p[s] = nullptr;
}
