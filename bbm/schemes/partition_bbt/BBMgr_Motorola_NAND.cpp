// "Motorola NAND" (unique ID 174): bad blocks of the data area are replaced
// from a pool above it, not skipped, and each socket's device gets two
// tables: a bad-block table (BBT, two bits a block, 11 good, 00 bad) and a
// bad-block map (BBM, one 16-bit entry a block: the replacement's distance
// from the pool's start, 0xFFFF none).
//
// With M = m_blk_bad_max, D = m_img_blocks - M and R = m_dev_blocks - M - 5
// (the pool's first block), the logical blocks are
//   0 .. D - 6      image data, on the same block or its replacement
//   D - 5 .. D - 3  the BBT, markers "fN0i", "bB0t", "t1Bb"
//   D - 2 .. D - 1  the BBM, markers "bB0m", "m1Bb"
// and the five table blocks go to the socket's five topmost good blocks.
// A table block's page p is page p of the socket's image (the blank page
// past it) with a 3-byte Hamming code per 512-byte main sector from spare
// byte 40; page 0 also carries 0x00 at spare byte 1 and the block's marker
// in the page's last four bytes. On a 16-bit bus the tables are 16-bit
// words and the codes of two sectors are stored with their byte pairs
// exchanged, so that the device reads them in order.
//
// The logical blocks from D up to the end of the range have no physical
// block: they leave the job.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/partition/SpecialMarkList.h"
#include "bbm/schemes/partition_bbt/PartitionBbtCodes.h"
#include "include/Kernel.h"

class BBMgr_Motorola_NAND : public BadBlockMgr {
public:
    BBMgr_Motorola_NAND(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Motorola_NAND() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Motorola_NAND>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override { return SkipBlockCount(); }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    uint16_t* GetSpecialBBmark() override { return m_SpecialBBMark_p; }

    // Both images of every socket from its bad-block list. True when the
    // host refused the rejection of a socket.
    virtual bool MapTableGenerate();
    // The (j + 1)-th block from R up that is good on socket index i and is
    // none of its table blocks; kNoBlock when the pool has none.
    virtual uint32_t FindReplacement(uint32_t b, uint16_t j, int i);
    virtual void UPDATE_BBT(uint32_t b, unsigned char* bbt);
    virtual void UPDATE_BBM(uint32_t b, unsigned char* bbm, uint32_t replacement);
    virtual void InsertTableMarker(unsigned long blk, unsigned char* page);

    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    static constexpr uint32_t kTableBlocks = 5;
    static const char BBM1_MARKER[];
    static const char BBM0_MARKER[];
    static const char BBT1_MARKER[];
    static const char BBT0_MARKER[];
    static const char NFI_MARKER[];

    unsigned char* m_BlankPage_p = nullptr;
    uint32_t m_dwBBTPages = 0;
    uint32_t m_dwBBMPages = 0;
    uint16_t m_usMarkerLen = 4;
    uint32_t m_dwReserveLimit = 0;
    unsigned char* m_BBTTable_p[kMaxSockets] = {};
    unsigned char* m_BBMTable_p[kMaxSockets] = {};
    uint16_t* m_SpecialBBMark_p = nullptr;
    // Per socket index, the table page served last.
    unsigned char* m_PageBuf_p[kMaxSockets] = {};

private:
    uint32_t DataBlocks() const { return m_img_blocks - m_blk_bad_max; }       // D
    uint32_t PoolStart() const { return m_dev_blocks - m_blk_bad_max - 5; }    // R
    uint32_t PageBytes() const { return m_mainarea_sz_words * m_dev_word_size; } // PB
    // The (k + 1)-th good block of socket index s counted down from the
    // device's last block; kNoBlock when there is none.
    uint32_t TopGoodBlock(int s, uint32_t k) const;
    bool GeometryCheck();
    void Allocate(unsigned char*& p, uint64_t bytes, const char* message);
    void SectorCodes(unsigned char* page);
};

BB_SCHEME_REGISTER("Motorola NAND", 174, "..\\BBMgr_Motorola_NAND", BBMgr_Motorola_NAND::Construct);

const char BBMgr_Motorola_NAND::BBM1_MARKER[] = "m1Bb";
const char BBMgr_Motorola_NAND::BBM0_MARKER[] = "bB0m";
const char BBMgr_Motorola_NAND::BBT1_MARKER[] = "t1Bb";
const char BBMgr_Motorola_NAND::BBT0_MARKER[] = "bB0t";
const char BBMgr_Motorola_NAND::NFI_MARKER[] = "fN0i";

namespace {
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kCodeAt = 40; // spare byte of the first sector code
constexpr uint32_t kCodeBytes = 3;
constexpr uint32_t kMarkerFlagAt = 1; // spare byte set to 0x00 on page 0
constexpr uint32_t kMaxTableBlocks = 8192;
} // namespace

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND()
{
    kern::dbg_printf("BBMgr_Motorola_NAND: dtor\n");
    delete[] m_BlankPage_p;
    m_BlankPage_p = nullptr;
    for (int s = 0; s < kMaxSockets; ++s) {
        delete[] m_BBTTable_p[s];
        delete[] m_BBMTable_p[s];
        delete[] m_PageBuf_p[s];
        m_BBTTable_p[s] = m_BBMTable_p[s] = m_PageBuf_p[s] = nullptr;
    }
    SpecialMarkList::Free(*this, m_SpecialBBMark_p);
    m_SpecialBBMark_p = nullptr;
}

void BBMgr_Motorola_NAND::Allocate(unsigned char*& p, uint64_t bytes, const char* message)
{
    if (p == nullptr && bytes <= 0xFFFFFFFFu)
        p = new (std::nothrow) unsigned char[bytes];
    if (p == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, message);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

bool BBMgr_Motorola_NAND::GeometryCheck()
{
    // D and R must leave room for the five table blocks.
    const uint64_t least = uint64_t{m_blk_bad_max} + kTableBlocks;
    if (m_img_blocks < least || m_dev_blocks < least) {
        RaiseF(553, __LINE__, _BBFileName,
               "%u image blocks and %u device blocks leave no room for the five table blocks with %u bad blocks "
               "allowed",
               m_img_blocks, m_dev_blocks, m_blk_bad_max);
        return false;
    }
    // The sector codes and the marker lie in the spare area, side by side.
    const uint32_t sectors = PageBytes() >= kSectorBytes ? PageBytes() / kSectorBytes : 0;
    uint64_t codes_end = sectors ? kCodeAt + uint64_t{kCodeBytes} * sectors : 0;
    if (sectors % 2 == 1 && m_dev_word_size == 2)
        ++codes_end; // the last pair's word
    const uint64_t needed = std::max<uint64_t>({codes_end + m_usMarkerLen, kMarkerFlagAt + 1, m_usMarkerLen});
    if (m_spare_sz_bytes < needed) {
        RaiseF(553, __LINE__, _BBFileName,
               "Spare area of %u bytes is too small for the table pages' codes and marker (%llu bytes needed)",
               m_spare_sz_bytes, static_cast<unsigned long long>(needed));
        return false;
    }
    return true;
}

void BBMgr_Motorola_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    if (!GeometryCheck())
        return;
    const uint64_t pb = PageBytes();
    m_dwBBTPages = static_cast<uint32_t>((m_dev_blocks + 4 * pb - 1) / (4 * pb));
    // P: (2 m_dev_blocks) / PB, plus one below 1024 pages on a main area
    // above 512 words, but never fewer pages than the entries need.
    uint64_t p = 2 * uint64_t{m_dev_blocks} / pb;
    if (p < 1024 && m_mainarea_sz_words > 512)
        ++p;
    m_dwBBMPages = static_cast<uint32_t>(std::max(p, (2 * uint64_t{m_dev_blocks} + pb - 1) / pb));
    m_dwReserveLimit = m_dev_blocks - m_blk_bad_max - 1;

    Allocate(m_BlankPage_p, m_page_sz_bytes, "Unable to allocate Blank Page memory");
    if (m_BlankPage_p == nullptr)
        return;
    std::memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
    for (int s = 0; s < kMaxSockets; ++s) {
        Allocate(m_BBMTable_p[s], uint64_t{m_dwBBMPages} * m_page_sz_bytes, "Unable to allocate BBM table memory");
        Allocate(m_BBTTable_p[s], uint64_t{m_dwBBTPages} * m_page_sz_bytes, "Unable to allocate BBT table memory");
        Allocate(m_PageBuf_p[s], m_page_sz_bytes, "Unable to allocate Blank Page memory");
        if (!m_BBMTable_p[s] || !m_BBTTable_p[s] || !m_PageBuf_p[s])
            return;
    }
    if (m_dev_blocks < m_img_blocks) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Image blks exceed device blks");
        return;
    }
    if (m_SpecialBBMark_p == nullptr)
        m_SpecialBBMark_p = SpecialMarkList::QmpBuild(*this, 64, _BBFileName);
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

uint32_t BBMgr_Motorola_NAND::TopGoodBlock(int s, uint32_t k) const
{
    uint32_t found = 0;
    for (uint32_t b = m_dev_blocks; b-- > 0;)
        if (!Listed(s, b) && found++ == k)
            return b;
    return kNoBlock;
}

bool BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    FlashProgAPI* host = m_flash_prog_api_p;
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused) {
        const uint32_t d = DataBlocks();
        if (d >= kTableBlocks)
            for (uint32_t b = d - kTableBlocks; b < d; ++b)
                host->SectorSelSet(1, b, 1);
        for (uint32_t b = m_dwReserveLimit + 1; b < m_dev_blocks; ++b) {
            host->SectorSelSet(0, b, 1);
            host->SectorSelSet(1, b, 0);
        }
        // Blocks D and up of the range (an image smaller than the device)
        // have no physical block.
        for (uint32_t b = d; b < NumBlocksProgGet(); ++b)
            host->SectorSelSet(1, b, 0);
        refused = MapTableGenerate();
    }
    host->SectorSelCommit(0, 0, 0);
    return refused;
}

bool BBMgr_Motorola_NAND::MapTableGenerate()
{
    if (m_dev_blocks > kMaxTableBlocks) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "BBM table is larger than one block");
        return false;
    }
    bool refused = false;
    const uint32_t pool = PoolStart();
    for (int i = 0; i < kMaxSockets; ++i) {
        std::memset(m_BBMTable_p[i], 0xFF, uint64_t{m_dwBBMPages} * m_page_sz_bytes);
        std::memset(m_BBTTable_p[i], 0xFF, uint64_t{m_dwBBTPages} * m_page_sz_bytes);
        BadBlkTable* list = m_bad_blk_list_p[i];
        bool rejected = false;
        for (uint32_t j = 0; list && j < m_bad_blk_listed[i]; ++j) {
            const uint32_t b = list[j].dwBlkNum;
            UPDATE_BBT(b, m_BBTTable_p[i]);
            if (b >= pool)
                continue;
            const uint32_t r = FindReplacement(b, static_cast<uint16_t>(j), i);
            list[j].dwAux = r;
            if (r != kNoBlock) {
                UPDATE_BBM(b, m_BBMTable_p[i], r);
            } else if (!rejected) {
                rejected = true;
                refused |= SocketChecks::Reject(*this, i, "There is no replacement block for bad block %d on SKT %d \n",
                                                static_cast<int>(b), static_cast<int>(SocketNumChange(i + 1)));
            }
        }
    }
    return refused;
}

uint32_t BBMgr_Motorola_NAND::FindReplacement(uint32_t, uint16_t j, int i)
{
    uint32_t tables[kTableBlocks];
    for (uint32_t k = 0; k < kTableBlocks; ++k)
        tables[k] = TopGoodBlock(i, k);
    uint32_t counted = 0;
    for (uint32_t c = PoolStart(); c < m_dev_blocks; ++c) {
        if (Listed(i, c) || std::find(tables, tables + kTableBlocks, c) != tables + kTableBlocks)
            continue;
        if (counted++ == j)
            return c;
    }
    return kNoBlock;
}

void BBMgr_Motorola_NAND::UPDATE_BBT(uint32_t b, unsigned char* bbt)
{
    const uint64_t pb = PageBytes();
    const uint64_t page = b / (4 * pb);
    if (page >= m_dwBBTPages) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Bad BBT table");
        return;
    }
    unsigned char* p = bbt + page * m_page_sz_bytes;
    const uint64_t byte = (b / 4) % pb;
    if (m_dev_word_size == 2) {
        // Bus word w: byte 2w bits 8-15, byte 2w + 1 bits 0-7.
        const uint64_t w = byte / 2;
        uint32_t word = uint32_t{p[2 * w]} << 8 | p[2 * w + 1];
        word &= ~(3u << (2 * (b % 8)));
        p[2 * w] = static_cast<unsigned char>(word >> 8);
        p[2 * w + 1] = static_cast<unsigned char>(word);
    } else {
        p[byte] &= static_cast<unsigned char>(~(3u << (2 * (b % 4))));
    }
}

void BBMgr_Motorola_NAND::UPDATE_BBM(uint32_t b, unsigned char* bbm, uint32_t replacement)
{
    const uint64_t pb = PageBytes();
    const uint64_t at = 2 * uint64_t{b};
    unsigned char* p = bbm + (at / pb) * m_page_sz_bytes + at % pb;
    const uint32_t v = (replacement - PoolStart()) & 0xFFFF;
    if (m_dev_word_size == 2) {
        p[0] = static_cast<unsigned char>(v >> 8);
        p[1] = static_cast<unsigned char>(v);
    } else {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
    }
}

void BBMgr_Motorola_NAND::InsertTableMarker(unsigned long blk, unsigned char* page)
{
    static const char* const kMarkers[kTableBlocks] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER,
                                                       BBM1_MARKER};
    const uint32_t k = static_cast<uint32_t>(blk - (DataBlocks() - kTableBlocks));
    page[m_mainarea_sz_bytes + kMarkerFlagAt] = 0x00;
    std::memcpy(page + m_page_sz_bytes - m_usMarkerLen, kMarkers[k], m_usMarkerLen);
}

// The code of each 512-byte main sector from spare byte 40: in order on an
// 8-bit bus; on a 16-bit bus sectors s and s + 1 as c1 c0 d0 c2 d2 d1, the
// device reading c0 c1 c2 d0 d1 d2 (a last sector without a pair: c1 c0
// 0xFF c2).
void BBMgr_Motorola_NAND::SectorCodes(unsigned char* page)
{
    const uint32_t sectors = PageBytes() / kSectorBytes;
    unsigned char* spare = page + m_mainarea_sz_bytes + kCodeAt;
    if (m_dev_word_size != 2) {
        for (uint32_t s = 0; s < sectors; ++s)
            ECC_Hamming_3BYTE(page + kSectorBytes * s, spare + kCodeBytes * s, 1);
        return;
    }
    for (uint32_t s = 0; s < sectors; s += 2) {
        unsigned char c[3], d[3] = {0xFF, 0xFF, 0xFF};
        ECC_Hamming_3BYTE(page + kSectorBytes * s, c, 2);
        const bool pair = s + 1 < sectors;
        if (pair)
            ECC_Hamming_3BYTE(page + kSectorBytes * (s + 1), d, 2);
        unsigned char* out = spare + kCodeBytes * s;
        out[0] = c[1];
        out[1] = c[0];
        out[2] = d[0];
        out[3] = c[2];
        if (pair) {
            out[4] = d[2];
            out[5] = d[1];
        }
    }
}

// ---------------------------------------------------------------------------
// Translation and page data
// ---------------------------------------------------------------------------

void BBMgr_Motorola_NAND::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    const uint32_t d = DataBlocks();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (blk >= d) {
            phys[s] = kNoBlock;
        } else if (blk >= d - kTableBlocks) {
            phys[s] = TopGoodBlock(s, static_cast<uint32_t>(blk - (d - kTableBlocks)));
        } else {
            phys[s] = blk;
            const BadBlkTable* list = m_bad_blk_list_p[s];
            for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k) {
                if (list[k].dwBlkNum == blk) {
                    phys[s] = list[k].dwAux;
                    break;
                }
            }
        }
    }
}

void BBMgr_Motorola_NAND::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                      unsigned char** data_p, ImagePageInfo& ipi)
{
    const uint32_t d = DataBlocks();
    if (blk < d - kTableBlocks || blk >= d) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    const bool bbm = blk >= d - 2;
    const uint32_t pages = bbm ? m_dwBBMPages : m_dwBBTPages;
    for (int s = 0; s < kMaxSockets; ++s) {
        const unsigned char* image = bbm ? m_BBMTable_p[s] : m_BBTTable_p[s];
        const unsigned char* source = page < pages ? image + uint64_t{page} * m_page_sz_bytes : m_BlankPage_p;
        if (page != 0 && source == m_BlankPage_p) {
            data_p[s] = m_BlankPage_p;
            continue;
        }
        // Each call builds the page anew, so that no block's page shows
        // another block's marker.
        unsigned char* out = m_PageBuf_p[s];
        std::memcpy(out, source, m_page_sz_bytes);
        if (source != m_BlankPage_p && PageBytes() >= kSectorBytes)
            SectorCodes(out);
        if (page == 0)
            InsertTableMarker(blk, out);
        data_p[s] = out;
    }
    mode = DATA_MODE_PER_SOCKET;
}
