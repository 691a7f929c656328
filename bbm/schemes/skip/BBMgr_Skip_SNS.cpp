#include "bbm/schemes/skip/BBMgr_Skip_SNS.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "bbm/codes/BchParityLfsr.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip SNS", 269, "..\\BBMgr_Skip_SNS", BBMgr_Skip_SNS::Construct);

namespace {

constexpr uint32_t kOff = 0xFFFFFFFFu;
constexpr int kParityBits = BBMgr_Skip_SNS::m_iCodeBits - BBMgr_Skip_SNS::m_iDataBits;
constexpr uint32_t kParityBytes = kParityBits / 8;
// Spare bytes 0 to 8 belong to the message; the parity follows them.
constexpr uint32_t kSpareInMessage = 9;
static_assert(BBMgr_Skip_SNS::kChunkDataBytes + kSpareInMessage == BBMgr_Skip_SNS::m_iDataBits / 8);
static_assert(kSpareInMessage + kParityBytes + 2 == BBMgr_Skip_SNS::kChunkSpareBytes);

// The generator written as one number, bit i the coefficient of x^i.
constexpr std::string_view kGeneratorHex = "120BBA549566BA23004BF345D7ADC79EAE3330C560D";

constexpr std::array<int, 169> GeneratorFromHex(std::string_view hex)
{
    std::array<int, 169> g{};
    int bit = 0;
    for (size_t i = hex.size(); i-- > 0; bit += 4) {
        const char c = hex[i];
        const int nibble = c <= '9' ? c - '0' : c - 'A' + 10;
        for (int b = 0; b < 4; ++b) {
            if ((nibble >> b) & 1) {
                if (bit + b >= int(g.size()))
                    throw "generator above degree 168";
                g[size_t(bit + b)] = 1;
            }
        }
    }
    return g;
}

// The divider, built at first use.
BchParityLfsr& SnsEncoder()
{
    static const std::unique_ptr<BchParityLfsr> encoder = std::make_unique<BchParityLfsr>(G14_12.data(), kParityBits);
    return *encoder;
}

} // namespace

constinit const std::array<int, 169> G14_12 = GeneratorFromHex(kGeneratorHex);
static_assert(GeneratorFromHex(kGeneratorHex)[168] == 1 && GeneratorFromHex(kGeneratorHex)[0] == 1);

BBMgr_Skip_SNS::BBMgr_Skip_SNS(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Skip_SNS::~BBMgr_Skip_SNS()
{
    kern::dbg_printf("BBMgr_Skip: dtor\n");
    for (unsigned char** buffer : {&m_WorkPage_p, &m_BlankPage_p}) {
        if (*buffer != nullptr) {
            m_flash_prog_api_p->MemFree(*buffer);
            *buffer = nullptr;
        }
    }
}

BadBlockMgr* BBMgr_Skip_SNS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_SNS>(params); }

uint32_t BBMgr_Skip_SNS::ChunksPerPage() const { return (m_mainarea_sz_bytes + kChunkDataBytes - 1) / kChunkDataBytes; }

void BBMgr_Skip_SNS::Initialize()
{
    BadBlockMgr::Initialize();

    // Addresses and sizes are in main-area words.
    const uint64_t words = m_mainarea_sz_words;
    const uint64_t block_words = words * m_pages_per_blk;
    bool any_on = false;
    for (int i = 0; i < kRegions; ++i) {
        SFValueGetPrivate(m_pSnStartName[i], &m_dwSnStart[i], __LINE__, _BBFileName);
        SFValueGetPrivate(m_pSnSizeName[i], &m_dwSnSize[i], __LINE__, _BBFileName);
        const uint64_t start = m_dwSnStart[i];
        const uint64_t size = m_dwSnSize[i];
        SnRegion& r = SnUpdateinfo[i];
        // A region is at most one page's main area long.
        if (start == kOff || size > words || block_words == 0) {
            r = SnRegion{kOff, kOff, kOff, kOff};
            continue;
        }
        const uint64_t start_block = start / block_words;
        const uint64_t start_page = (start - start_block * block_words) / words;
        uint64_t end_block = start_block + size / block_words;
        uint64_t end_page = start_page + (size - (size / block_words) * block_words) / words;
        while (end_page >= m_pages_per_blk) {
            end_page -= m_pages_per_blk;
            ++end_block;
        }
        r = SnRegion{uint32_t(start_block), uint32_t(end_block), uint32_t(start_page), uint32_t(end_page)};
        any_on = true;
    }
    for (int i = 0; i < kRegions; ++i) {
        const SnRegion& r = SnUpdateinfo[i];
        kern::dbg_printf("SnUpdateinfo[%d].StartBlock = %X\n", i, r.StartBlock);
        kern::dbg_printf("SnUpdateinfo[%d].EndBlock = %X\n", i, r.EndBlock);
        kern::dbg_printf("SnUpdateinfo[%d].StartPage = %X\n", i, r.StartPage);
        kern::dbg_printf("SnUpdateinfo[%d].EndPage = %X\n", i, r.EndPage);
        if (m_dwSnStart[i] == kOff)
            continue;
        for (uint64_t b = r.StartBlock; b <= r.EndBlock; ++b)
            kern::dbg_printf("PROGRAM_SECTOR_OP = %x\n", unsigned(b));
    }
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);

    // Every chunk, data and spare, must lie inside the page.
    if (any_on && uint64_t{ChunksPerPage()} * kChunkBytes > m_page_sz_bytes) {
        RaiseF(553, __LINE__, _BBFileName, "SNS page layout needs %u bytes, the device page has %u.",
               ChunksPerPage() * kChunkBytes, m_page_sz_bytes);
        return;
    }

    for (unsigned char** buffer : {&m_WorkPage_p, &m_BlankPage_p}) {
        if (*buffer == nullptr) {
            *buffer = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_page_sz_bytes));
            if (*buffer == nullptr) {
                m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Allocation of SNS page failed.");
                return;
            }
        }
        std::memset(*buffer, 0xFF, m_page_sz_bytes);
    }
}

bool BBMgr_Skip_SNS::RegionHolds(const SnRegion& r, unsigned long blk, unsigned long page) const
{
    if (r.StartBlock == kOff || blk < r.StartBlock || blk > r.EndBlock)
        return false;
    if (r.StartBlock == r.EndBlock)
        return r.StartPage <= page && page <= r.EndPage;
    if (blk == r.StartBlock)
        return page >= r.StartPage;
    if (blk == r.EndBlock)
        return page <= r.EndPage;
    return true;
}

void BBMgr_Skip_SNS::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                 ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    for (const SnRegion& r : SnUpdateinfo) {
        if (!RegionHolds(r, blk, page))
            continue;
        if (std::memcmp(data_p[0], m_BlankPage_p, m_page_sz_bytes) == 0) {
            // An erased page stays erased: its codes are those of the image.
            if (r.StartBlock == r.EndBlock)
                kern::dbg_printf("SN Data is blank : block = %d, page = %d\n", int(blk), int(page));
            return;
        }
        kern::dbg_printf("update ECC : block = %d, page = %d\n", int(blk), int(page));
        if (data_p[0] != m_WorkPage_p)
            std::memcpy(m_WorkPage_p, data_p[0], m_page_sz_bytes);
        SetSpareAreaValues(m_WorkPage_p);
        data_p[0] = m_WorkPage_p;
    }
}

void BBMgr_Skip_SNS::SetSpareAreaValues(unsigned char* page) const
{
    for (uint32_t c = 0; c < ChunksPerPage(); ++c) {
        unsigned char* chunk = page + kChunkBytes * c;
        unsigned char* spare = chunk + kChunkDataBytes;
        std::memset(spare, 0xFF, kChunkSpareBytes);
        iGenBch(chunk, spare);
    }
}

int BBMgr_Skip_SNS::iGenBch(const unsigned char* data, unsigned char* spare)
{
    BchParityLfsr& lfsr = SnsEncoder();
    lfsr.Reset();
    lfsr.FeedLsbFirst(data, kChunkDataBytes);
    lfsr.FeedLsbFirst(spare, kSpareInMessage);
    for (uint32_t n = 0; n < kParityBytes; ++n)
        spare[kSpareInMessage + n] = BitReverse8(lfsr.RemainderByte(int(8 * (kParityBytes - 1 - n))));
    spare[kChunkSpareBytes - 2] = 0xFF;
    spare[kChunkSpareBytes - 1] = 0xFF;
    return 0;
}
