/*
 * Writes a bad-block table with sector parity into page 0 of the last two blocks, and on a later
 * job reads such tables back as the source of bad blocks. Programming runs through PageDataGet,
 * NfcTablePage and CodeCheck. Scanning starts with BB_InitialHandleBBMark, which clears the
 * results, goes through BB_TableAnalyzeResult for each table index and ends in BB_GetBadBlockInfo,
 * which hands over the collected marks. Both directions share the m_TablePage_p buffers and must
 * agree on the 16-bit byte order.
 */
#include "bbm/schemes/imx/ImxNfcTable.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/imx/ImxBootBlocks.h"
#include "bbm/schemes/imx/ImxMapTrace.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

// The parity CodeCheck expects for sector 0 of an erased page that carries only the main
// signature. If the stamp or the sector code changes, these bytes must change with it, or the
// check ends in a 552.
const uint8_t ImxNfcTable::kMainCheck[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const uint8_t ImxNfcTable::kMirrorCheck[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

namespace {
constexpr uint32_t kParityAt = 519; // in each 528-byte sector
constexpr uint32_t kParityBytes = 9;
constexpr uint32_t kSignatureAt = 512;
constexpr uint32_t kTablePages = 4;
} // namespace

ImxNfcTable::ImxNfcTable(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, qmp, variant.ecc), m_variant_p(&variant)
{
}

ImxNfcTable::~ImxNfcTable() = default;

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void ImxNfcTable::SettingsRead()
{
    ControllerEccPartition::SettingsRead();
    // Never below 1: the quiet level is the normal one.
    if (m_dwDebugMsg == 0)
        m_dwDebugMsg = 1;
    // A variant without the setting gets 0, the value that turns the table on; otherwise a
    // non-zero setting is reduced to 1.
    if (!m_variant_p->bbt_setting)
        m_dwBbtEnabled = 0;
    else if (m_dwBbtEnabled != 0)
        m_dwBbtEnabled = 1;
}

void ImxNfcTable::TableGeometryCheck()
{
    ControllerEccPartition::TableGeometryCheck();
    if (TableOn() && m_dev_blocks > m_variant_p->max_blocks)
        RaiseF(553, __LINE__, m_style_p->file, "The bad block table holds at most %u blocks; the device has %u",
               m_variant_p->max_blocks, m_dev_blocks);
}

// ---------------------------------------------------------------------------
// The table pages
// ---------------------------------------------------------------------------

void ImxNfcTable::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                              ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk < static_cast<uint32_t>(m_dev_blocks - 2) || !TableOn())
        return;
    // Later pages of the two table blocks keep the image data unless the variant wants them
    // erased. The mode stays common there, since the sockets' pages all hold the same 0xFF bytes.
    if (page != 0) {
        if (!m_variant_p->erased_later_pages)
            return;
        for (int s = 0; s < kMaxSockets; ++s) {
            std::fill_n(m_TablePage_p[s], m_page_sz_bytes, 0xFF);
            data_p[s] = m_TablePage_p[s];
        }
        return;
    }
    if (m_variant_p->kernel_traces)
        kern::dbg_printf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(blk), static_cast<int>(page),
                         static_cast<int>(m_page_sz_bytes));
    mode = DATA_MODE_PER_SOCKET;
    // The buffers start erased because NfcTablePage only adds to them. An inactive socket gets its
    // blank page if the variant erases later pages, and otherwise keeps the pointer from the base
    // call.
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_TablePage_p[s], m_page_sz_bytes, 0xFF);
        if (m_variant_p->erased_later_pages)
            data_p[s] = m_TablePage_p[s];
    }
    const unsigned active = ActiveSocketMask();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)))
            continue;
        NfcTablePage(s, blk);
        data_p[s] = m_TablePage_p[s];
    }
    if (m_variant_p->kernel_traces)
        kern::dbg_printf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(blk), static_cast<int>(page),
                         data_p[0][512], data_p[0][513]);
    else
        PostF("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(blk), static_cast<int>(page), data_p[0][512],
              data_p[0][513]);
}

// Tests the variant's sector code against known parity. The known bytes hold only for an erased
// page that has just been stamped, so this must run before MarkList. On a match the parity field
// is set back to 0xFF for the real codes; the first mismatch is posted and raised as a 552.
void ImxNfcTable::CodeCheck(unsigned char* page, unsigned long blk, bool mirror)
{
    const uint8_t* known = mirror ? kMirrorCheck : kMainCheck;
    std::memcpy(page + kParityAt, known, kParityBytes);
    page[kParityAt] = 0xFF;
    unsigned char computed[kParityBytes];
    m_variant_p->sector_code(page, computed, 0);
    if (!m_variant_p->kernel_traces)
        PostF("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", static_cast<int>(blk), computed[0], computed[1],
              computed[2], computed[3], computed[4], computed[5], computed[6], computed[7], computed[8]);
    for (uint32_t i = 0; i < kParityBytes; ++i) {
        if (computed[i] == known[i])
            continue;
        PostF("BB-TABLE ECC Calculation Error! %X %X %X ", i, known[i], computed[i]);
        m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_style_p->file, "Bbt0 Signature has wrong ECC value.");
        return;
    }
    std::fill_n(page + kParityAt, kParityBytes, 0xFF);
}

bool ImxNfcTable::SectorCoded(uint32_t k) const
{
    if (!m_variant_p->sector1_past_2048)
        return true;
    // Four blocks share a table byte: 2,048 blocks fill 512 bytes and need sector 0 alone, while
    // 4,096 blocks take 1,024 bytes and so need sector 1 as well.
    return k == 0 || (k == 1 && m_dev_blocks / 4 > 512);
}

bool ImxNfcTable::SwapsAfterCodes() const { return Layout().swap == MtdBbtPattern::Swap16::UnlessByteOrder; }

// Builds one socket's page in a fixed order: signature, self-check, marks, codes, with the 16-bit
// exchange before or after the codes. The page must arrive filled with 0xFF. On a device of 4,096
// blocks, block 4,095 is copy 1, the main table, and block 4,094 is copy 2, the mirror.
void ImxNfcTable::NfcTablePage(int s, unsigned long blk)
{
    const MtdBbtPattern& layout = Layout();
    unsigned char* page = m_TablePage_p[s];
    const bool mirror = blk == m_dev_blocks - 2;
    const unsigned socket = static_cast<unsigned>(SocketNumChange(s + 1));
    const unsigned copy = static_cast<unsigned>(m_dev_blocks - blk);
    layout.Stamp(page, m_mainarea_sz_bytes, mirror, 1);
    CodeCheck(page, blk, mirror);
    layout.MarkList(page, m_dev_blocks, m_bad_blk_list_p[s], m_bad_blk_listed[s], [&](uint32_t b, uint32_t at) {
        if (m_variant_p->kernel_traces)
            kern::dbg_printf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", socket, copy,
                             static_cast<int>(b), at, page[at], b % 4);
        else if (m_dwDebugMsg >= 2)
            PostF("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", socket, copy, static_cast<int>(b), at,
                  page[at], b % 4);
    });
    const bool wide = m_dev_word_size == 2;
    // Exchanging here makes the codes cover the swapped bytes. The other layouts are coded in the
    // order built, and their parity bytes are then exchanged along with the data.
    if (wide && !SwapsAfterCodes())
        SwapEndianBuff(page, m_page_sz_bytes);
    layout.Codes(page, m_page_sz_bytes, m_mainarea_sz_bytes, [&](uint32_t k, const uint8_t* sector, uint8_t* code) {
        if (!SectorCoded(k))
            return;
        m_variant_p->sector_code(sector, code, 0);
        // Sector 0's code is posted from level 1, the minimum SettingsRead allows, sector 1's from
        // level 2, sectors 2 and 3 from level 3; sector 4 starts the cycle again.
        static constexpr uint32_t kLevel[4] = {1, 2, 3, 3};
        if (!m_variant_p->kernel_traces && m_dwDebugMsg >= kLevel[k % 4])
            PostF("ecc-tbl%uCheck blk:%d  %X %X %X %X %X %X %X %X %X", k, static_cast<int>(blk), code[0], code[1],
                  code[2], code[3], code[4], code[5], code[6], code[7], code[8]);
    });
    if (wide && SwapsAfterCodes() && m_flash_prog_api_p->JobParamGet(8) == 0)
        SwapEndianBuff(page, m_page_sz_bytes);
}

// ---------------------------------------------------------------------------
// Pre-program block, maps
// ---------------------------------------------------------------------------

uint32_t ImxNfcTable::GetNumBlocksPreProg() { return TableOn() ? 1 : 0; }

int ImxNfcTable::GetPreProgBlock(unsigned long i, unsigned long* blk)
{
    if (m_variant_p->pre_prog_line)
        return ControllerEccPartition::GetPreProgBlock(i, blk);
    // The translated number goes to blk, while the return value is the untranslated one. The index
    // does not matter here, as GetNumBlocksPreProg asks for one block at most.
    BlockNumTranslate(m_dev_blocks - 1, blk);
    return static_cast<int>(m_dev_blocks - 1);
}

bool ImxNfcTable::MapPartitions()
{
    const bool refused = MapBlocks();
    // Traced after MapBlocks because PostRelocation reads the maps. Comparing p + 1 leaves out the
    // last partition and gives no pass when there are no partitions.
    if (m_dwDebugMsg > 1)
        for (int s = 0; s < kMaxSockets; ++s)
            for (uint32_t p = 0; p + 1 < m_dwNumParts; ++p)
                if (IsPartitionUsed(p))
                    PostRelocation(*this, s, p);
    return refused;
}

bool ImxNfcTable::BadBlocksReadNotify()
{
    // A refusal recorded by BB_GetBadBlockInfo ends the step here, before the template's checks
    // run.
    if (m_bMixedRefused)
        return true;
    return ControllerEccPartition::BadBlocksReadNotify();
}

// ---------------------------------------------------------------------------
// Scan: the tables read back
// ---------------------------------------------------------------------------

int ImxNfcTable::BB_InitialHandleBBMark()
{
    ControllerEccPartition::BB_InitialHandleBBMark();
    // 0xFFFFFFFF means that no socket has shown a table yet, and 0 in m_bTableFound says the same
    // of one socket. Without the reset a second scan would inherit the tables of the first.
    m_dwBBInfoState = 0xFFFFFFFFu;
    std::fill(std::begin(m_bTableFound), std::end(m_bTableFound), 0u);
    m_bMixedRefused = false;
    return 1;
}

int ImxNfcTable::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    // Indexes 0 .. 3 run over the last four blocks, 4,092 .. 4,095 on a device of 4,096; any other
    // index is turned away below.
    const uint32_t blk = m_dev_blocks - kTablePages + static_cast<uint32_t>(i);
    if (i == 0 || (m_dwDebugMsg > 2 && i < 10))
        PostF("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", i, blk, m_mainarea_sz_words);
    if (i < 0 || static_cast<uint32_t>(i) >= kTablePages || data == nullptr || m_BadBlkInfo_p == nullptr)
        return 0;
    static constexpr uint8_t kMainStart[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
    const MtdBbtPattern& layout = Layout();
    const unsigned active = ActiveSocketMask();
    // Repeats the writer's conditions for the exchange in NfcTablePage. If one side changes alone,
    // a 16-bit table is read in the wrong byte order and its signature is missed.
    const bool swapped = m_dev_word_size == 2 && (!SwapsAfterCodes() || m_flash_prog_api_p->JobParamGet(8) == 0);
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* page = m_TablePage_p[s];
        if (!(active & (1u << s)) || data[s] == nullptr || page == nullptr)
            continue;
        // The socket's write buffer serves as scratch space here; PageDataGet fills it with 0xFF
        // again before it builds a table.
        ImxBootBlocks::CellsToBytes(data[s], m_page_sz_words, m_dev_word_size, page);
        // Back into the order the writer built the page in.
        if (swapped)
            SwapEndianBuff(page, m_page_sz_bytes);
        if (m_dwDebugMsg >= 2)
            PostF("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", s, blk, i,
                  m_mainarea_sz_words, active, s, page[512], page[513]);
        if (m_page_sz_bytes < kSignatureAt + sizeof kMainStart ||
            std::memcmp(page + kSignatureAt, kMainStart, sizeof kMainStart) != 0)
            continue;
        const int socket = static_cast<int>(SocketNumChange(s + 1));
        PostF("BB-Signature found in device: %d  block: %d  index: %d", socket, static_cast<int>(blk), i);
        const uint8_t bit = static_cast<uint8_t>(1u << s);
        // Socket s owns bit s of each block's byte, so a bad block on socket 2 sets 0x04. Marks
        // from tables at several indexes add up through the OR.
        layout.ForEach(page, m_page_sz_bytes, m_mainarea_sz_bytes, m_dev_blocks, TwoBitTable::kBad, [&](uint32_t b) {
            if (b != blk) {
                m_BadBlkInfo_p[b] |= bit;
                return;
            }
            // The block that holds this table is marked bad in it.
            const int offset = static_cast<int>(16 * (TwoBitTable::ByteOf(b) / 512));
            // Below debug level 2 the last block is deselected in lists 0 and 1, which keeps the
            // job from erasing and programming it; from level 2 on it is selected. Either way the
            // table's own block is not recorded as bad from this entry.
            const int select = m_dwDebugMsg >= 2 ? 1 : 0;
            PostF(select ? "BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block."
                         : "BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.",
                  socket, static_cast<int>(b), i, offset);
            for (int list : {0, 1})
                m_flash_prog_api_p->SectorSelSet(list, m_dev_blocks - 1, select);
            m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
        });
        // A table at a later index replaces the earlier block number. The index is shared by all
        // sockets, and any value but 0xFFFFFFFF tells BB_GetBadBlockInfo that there are marks to
        // hand over.
        m_bTableFound[s] = blk;
        m_dwBBInfoState = static_cast<uint32_t>(i);
    }
    return 1;
}

int ImxNfcTable::BB_GetBadBlockInfo(unsigned char* info)
{
    // With no table on any socket, info stays untouched and no socket is rejected, so a set of
    // only fresh devices passes.
    if (info == nullptr || m_BadBlkInfo_p == nullptr || m_dwBBInfoState == 0xFFFFFFFFu)
        return 0;
    const unsigned active = ActiveSocketMask();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)) || m_bTableFound[s] != 0)
            continue;
        // The compound OR does not short-circuit, so each active socket without a table gets its
        // rejection even after an earlier one was refused. With tables on socket 0 alone and
        // sockets 0 and 1 active, socket 1 is the one rejected.
        m_bMixedRefused |= SocketChecks::RejectReporting(*this, s, 0x4242, 1, "Fresh and Reprogram devices are mixed %x",
                                                         m_dwBBInfoState);
    }
    // The caller's info must have room for m_dev_blocks bytes, one per block with a bit per
    // socket.
    std::memcpy(info, m_BadBlkInfo_p, m_dev_blocks);
    return 1;
}
