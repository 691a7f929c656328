// StdNand: the bad-block scan (the engine's own mark reading and the
// scheme-driven page-check and table styles), special-mark codes, the check
// of bad-block marks inside the image, and the merge of scheme-named blocks.
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "include/Kernel.h"

namespace {

// Fills a table with one byte per block, where bit s says the block is bad on socket s.
// BadBlockMemUpdate brackets the scan and ScanBody picks the style: the scheme judges the pages
// read by ScanTable or ScanPageCheck, while ScanDefault reads the marks itself and also serves as
// fallback. Words are read from the sockets in gang, and the compare registers turn each read into
// a mismatch mask, so expected value and mask must be set before the read. The same page choice
// and code lists serve the check of marks in the image.
constexpr uint16_t kCodeEnd = 15;

// The candidate mark pages and the reserved4 bit that selects each, in the
// order they are taken.
struct MarkPageChoice {
    // Tested against reserved4; the order of the table entries fixes which k a page gets in
    // GetRealBBMarkPage.
    uint32_t bit;
    int page_from_end; // -1: from the start of the block
    int page;
};
constexpr MarkPageChoice kMarkPageChoices[4] = {
    {0x40, -1, 0},
    {0x2000, -1, 1},
    {0x20, 2, 0},
    {0x10, 1, 0},
};

// Compare mask of a special-mark code: the whole word, its low byte or its
// high byte.
uint16_t CodeMask(uint16_t code)
{
    // A set mask bit is left out of the compare, so 0xFF00 compares the low byte alone and 0x00FF
    // the high byte. Other codes compare the whole word.
    if (code == 3 || code == 4)
        return 0xFF00;
    if (code == 5 || code == 6)
        return 0x00FF;
    return 0x0000;
}

} // namespace

// ---------------------------------------------------------------------------
// Mark pages

int StdNand::GetBBMarkPages(int)
{
    // Read from the device record each time, so that an override of
    // reserved4 in a later job takes effect.
    int count = 0;
    for (const MarkPageChoice& c : kMarkPageChoices)
        if (Parms().reserved4 & c.bit)
            ++count;
    // With no bit chosen the answer is 2, which matches the fallback to pages 0 and 1 in
    // GetRealBBMarkPage. Both must change together.
    return count == 0 ? 2 : count;
}

// Gives the page for the k-th chosen entry, k running from 0 to GetBBMarkPages minus 1. With
// reserved4 at 0x50 and 64 pages per block, k 0 gives page 0 and k 1 gives 64 - 1 = 63. A k
// without an entry is logged and returned unchanged.
int StdNand::GetRealBBMarkPage(int, int k)
{
    if (k >= 0 && k <= 3) {
        const uint32_t reserved4 = Parms().reserved4;
        bool any = false;
        int n = 0;
        for (const MarkPageChoice& c : kMarkPageChoices) {
            if (!(reserved4 & c.bit))
                continue;
            any = true;
            if (n++ == k)
                return c.page_from_end < 0 ? c.page : static_cast<int>(m_PagesPerBlock) - c.page_from_end;
        }
        // Without a choice the marks are on pages 0 and 1.
        if (!any && k <= 1)
            return k;
    }
    kern::dbg_printf("GetRealBBMarkPage non right condition met!\n");
    return k;
}

// ---------------------------------------------------------------------------
// The scan

int StdNand::BadBlockMemUpdate(uint8_t* info)
{
    // Read once up front and handed down; ScanDefault uses it to choose which byte of a 16-bit
    // word carries an 8-bit mark.
    const uint32_t byte_order = static_cast<uint32_t>(m_flashapi_p->JobParamGet(8));
    m_flashapi_p->BBScanFlagSet(0);
    Spin(5000);
    const int result = ScanBody(info, byte_order);
    // ScanBody has many exits and its compares change the mask, so the normal mask and the scan
    // flag are put back here, on the one path they all share.
    CompareMaskReg().write(m_BBMarkCompMask);
    m_flashapi_p->BBScanFlagSet(1);
    return result;
}

int StdNand::ScanBody(uint8_t* info, uint32_t byte_order)
{
    if (ResetDevice())
        return 1;
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    // Style 2 reads a table and style 1 checks pages. Any other style, or detection switched off,
    // goes straight to ScanDefault.
    if (m_BadBlockDetection && (m_BBMarkStyle == 1 || m_BBMarkStyle == 2)) {
        CeLow();
        if (m_BBMarkStyle == 2)
            ScanTable();
        else
            ScanPageCheck();
        // The scans can lose sockets on the way, for example in the ID check, so the mask is read
        // afresh before the result is used.
        const uint16_t active = ::ActiveDUTMaskGet() & 0xF;
        if (!active) {
            kern::dbg_printf("No active sockets left!\n");
            return 1;
        }
        // ScanTable and ScanPageCheck return nothing, so an early stop in them shows only in
        // whether the scheme can deliver its table here. If it can, the closing reset alone
        // decides the result.
        if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
            kern::dbg_printf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
            return ResetDevice();
        }
        // Falling back to the default marks takes a detection level of 2 or more; at level 1 the
        // job reports the error and fails.
        if (m_BadBlockDetection < 2) {
            Post("BB mark style As error met\n");
            MisCompare(BADBLOCKINFO, static_cast<uint8_t>(active), 0, 0);
            return 1;
        }
        Post("Use BBMARK_DEFAULT BB mark style As error met\n");
        if (ResetDevice())
            return 1;
    }
    return ScanDefault(info, byte_order);
}

// Leaves the page ready for reading from its first word, or returns false. Callers must have
// switched to the right die and translated the block numbers already.
bool StdNand::ScanLoadPage(const uint32_t blocks[kSockets], uint32_t block, uint32_t page)
{
    // These reserved2 bits mark devices that need 0x30 to start the read after the address;
    // ScanDefault tests the same bits for split_read.
    if (Parms().reserved2 & 0x11) {
        if (BlkAddSet(0x00, false, block, blocks, page, m_read_timeout, false)) {
            kern::dbg_printf("BlkAddSet(0x00, FALSE, ...) != 0\n");
            return false;
        }
        Command(0x30);
        if (BusyWait(static_cast<int>(m_read_timeout), READ, DeviceAddrCompute(block, page), true)) {
            kern::dbg_printf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return false;
        }
        // 0x00 puts the device back to data output in case it was left showing its status; without
        // it the following reads could return status instead of page data.
        Command(0x00);
        Spin(10);
        return true;
    }
    if (BlkAddSet(0x00, true, block, blocks, page, m_read_timeout, false)) {
        kern::dbg_printf("BlkAddSet(0x00, TRUE, ...) != 0\n");
        return false;
    }
    return true;
}

void StdNand::ScanTable()
{
    // Two bytes per word whatever the device width, because the registers are read as 16-bit
    // values.
    const uint32_t bytes = m_PageWords * 2;
    HostBuffer b0(*this, bytes), b1(*this, bytes), b2(*this, bytes), b3(*this, bytes);
    if (!b0 || !b1 || !b2 || !b3) {
        Raise(553, __LINE__, "No enough memory allocated\n");
        return;
    }
    uint16_t* buffers[kSockets] = {reinterpret_cast<uint16_t*>(b0.get()), reinterpret_cast<uint16_t*>(b1.get()),
                                   reinterpret_cast<uint16_t*>(b2.get()), reinterpret_cast<uint16_t*>(b3.get())};
    const uint64_t page_limit = uint64_t{m_PagesPerBlock} * m_DevBlocks;
    // The scheme's page count is capped at the pages the device has, worked out in 64 bits so that
    // the product cannot overflow.
    for (int p = 0; static_cast<uint64_t>(p) < page_limit && p < m_bb_mgr_p->BB_TableGetNumPages(); ++p) {
        int page = 0, block = 0;
        m_bb_mgr_p->BB_TableQueryPage(p, page, block);
        uint32_t die_block[kSockets], die[kSockets];
        BlockNumTranslate(static_cast<uint32_t>(block), nullptr, die_block, die);
        SwitchToDie(die[0], die);
        if (!m_bCloseSafetyIDCheck) {
            char prefix[160];
            std::snprintf(prefix, sizeof prefix,
                          "StdNand::BadBlockMemUpdate() BBMARK_TABLE : ID read failed at pageindex=%d on socket(s): ",
                          p);
            if (!IDCheckNoDieSwitch(prefix))
                break;
        }
        if (!ScanLoadPage(die_block, static_cast<uint32_t>(block), static_cast<uint32_t>(page)))
            break;
        // The gang read clocks all sockets at once and its mismatch mask is dropped; each socket's
        // own word is then taken from its register. The gang read must come first, or the
        // registers still hold the word before.
        for (uint32_t w = 0; w < m_PageWords; ++w) {
            (void)m_NandAPI_p->m_GangSktBase_p.read();
            for (int s = 0; s < kSockets; ++s)
                buffers[s][w] = m_FpgaRegs[s].read();
        }
        // The scheme ends the loop by returning false, whether it has what it needs or cannot go
        // on.
        if (!m_bb_mgr_p->BB_TableAnalyzeResult(p, buffers))
            break;
    }
}

void StdNand::ScanPageCheck()
{
    const uint32_t bytes = m_PageWords * 2;
    HostBuffer data_buf(*this, bytes);
    if (!data_buf) {
        Raise(553, __LINE__, "NO enough memory for pcompdata\n");
        return;
    }
    HostBuffer mask_buf(*this, bytes);
    if (!mask_buf) {
        Raise(553, __LINE__, "NO enough memory for pcompmask\n");
        return;
    }
    HostBuffer result_buf(*this, bytes);
    if (!result_buf) {
        Raise(553, __LINE__, "NO enough memory for pcompresult\n");
        return;
    }
    auto* expected = reinterpret_cast<uint16_t*>(data_buf.get());
    auto* masks = reinterpret_cast<uint16_t*>(mask_buf.get());
    auto* results = reinterpret_cast<uint16_t*>(result_buf.get());

    // Cleared on a failed ID check or page load, so that the die and block loops stop as well as
    // the page loop.
    bool going_on = true;
    for (uint32_t d = 0; d < NumDies() && going_on; ++d) {
        SwitchToDie(d);
        for (uint32_t b = m_DieInfo_p[d].first_block; b <= m_DieInfo_p[d].last_block && going_on; ++b) {
            if (Parms().reserved2 & (1u << 17))
                CePulse();
            if (!m_bCloseSafetyIDCheck) {
                char prefix[160];
                std::snprintf(prefix, sizeof prefix,
                              "StdNand::BadBlockMemUpdate() BBMARK_PAGECHECK: ID read failed at blk=%d on socket(s): ",
                              static_cast<int>(b));
                if (!IDCheckNoDieSwitch(prefix)) {
                    going_on = false;
                    break;
                }
            }
            uint32_t die_block[kSockets], die[kSockets];
            BlockNumTranslate(b, nullptr, die_block, die);
            const int pages = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
            for (int j = 0; static_cast<uint32_t>(j) < m_PagesPerBlock && j < pages; ++j) {
                int page = 0;
                // The scheme names the page and fills in the expected word and mask for each
                // position, so this has to come before the load and the compare loop.
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, expected, masks);
                if (!ScanLoadPage(die_block, b, static_cast<uint32_t>(page))) {
                    going_on = false;
                    break;
                }
                for (uint32_t w = 0; w < m_PageWords; ++w) {
                    // Expected value and mask can differ from word to word, so both are set before
                    // each read. results then holds socket mismatch masks, not page data.
                    CompareSet(expected[w], masks[w]);
                    results[w] = m_NandAPI_p->m_GangSktBase_p.read();
                }
                const int verdict = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results);
                // Bits 8 to 15 of the verdict name sockets. A verdict of 0x0500 gives 0x05,
                // sockets 0 and 2; if either is still active, the block's remaining pages are
                // skipped.
                if (((verdict >> 8) & 0xFF) & ::ActiveDUTMaskGet())
                    break;
            }
        }
    }
}

// Reads the mark pages of each block on each die and writes one table byte per block. An ID, reset
// or buffer failure returns at once, while a read timeout is remembered and the scan goes on.
int StdNand::ScanDefault(uint8_t* info, uint32_t byte_order)
{
    const DEVPARMS& parms = Parms();
    const bool split_read = (parms.reserved2 & 0x11) != 0;
    const bool zero_means_bad = (parms.reserved4 & 0x80) != 0;
    const bool x16 = m_DataWidth == 16;
    const bool special = m_bb_mgr_p->HasSpecialBBmark() != 0;
    // A scheme list wins over the default codes for 16-bit small pages. With neither, one word at
    // m_BadBlkmarkOffset decides.
    uint16_t* special_codes = special ? m_bb_mgr_p->GetSpecialBBmark() : nullptr;
    if (!special && x16 && m_MainWords < 1024)
        special_codes = device::default_BBmark_16bitsmallpage.data();
    // A zeroed page for "Fill00 to Initial BB", taken only when needed.
    HostBuffer zero_page(*this, m_bFill00InitialBB ? m_PageBytes : 0);
    if (m_bFill00InitialBB) {
        if (!zero_page) {
            Raise(553, __LINE__, "No enough memory for the zero-filled page");
            return 1;
        }
        std::memset(zero_page.get(), 0, m_PageBytes);
    }

    bool busy_timeout = false;
    int marks_found = 0;
    for (uint32_t d = 0; d < NumDies(); ++d) {
        SwitchToDie(d);
        // The second limit keeps info[b] inside the table when a die's last block lies past
        // m_DevBlocks.
        for (uint32_t b = m_DieInfo_p[d].first_block; b <= m_DieInfo_p[d].last_block && b < m_DevBlocks; ++b) {
            // With this reserved4 bit set, marks found since the last clearing excuse the next
            // block from the ID check once. The counter is then cleared, so the check returns
            // unless more marks turn up.
            if ((parms.reserved4 & 0x2) && marks_found) {
                marks_found = 0;
            } else if (!m_bCloseSafetyIDCheck) {
                char prefix[160];
                std::snprintf(prefix, sizeof prefix,
                              "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                              static_cast<int>(b));
                if (!IDCheckNoDieSwitch(prefix))
                    return 1;
            }
            // The ID check selects the devices; without it (or after a reset)
            // they must be selected here, or the marks are not read at all.
            CeLow();
            uint32_t die_block[kSockets], die[kSockets];
            BlockNumTranslate(b, nullptr, die_block, die);
            uint8_t bits = 0;
            const int pages = GetBBMarkPages(static_cast<int>(b));
            for (int k = 0; k < pages; ++k) {
                const uint32_t page = static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), k));
                // A code list describes the spare area from its first word, so it starts at 0.
                // Devices with the split read address the whole page, hence the main words are
                // added: offset 0 on a 1024-word page gives column 1024. Command 0x50 addresses
                // the spare area directly.
                uint32_t column = special_codes ? 0 : m_BadBlkmarkOffset;
                if (split_read)
                    column += m_MainWords;
                if (parms.reserved3 & 0x40) {
                    CePulse();
                    Command(0xFF);
                    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
                        return 1;
                }
                const uint32_t address = DeviceAddrCompute(b, page);
                Command(split_read ? 0x00 : 0x50);
                AddressCycles(die_block, page, column, false);
                if (split_read)
                    Command(0x30);
                if (BusyWait(static_cast<int>(m_read_timeout), READ, address, true)) {
                    // Only the remaining mark pages of this block are given up. Bits found so far
                    // are still stored, and the flag makes the whole scan return 1 at the end.
                    busy_timeout = true;
                    break;
                }
                Spin(10);
                if (split_read) {
                    Command(0x00);
                    if (parms.reserved2 & 0x10)
                        Command(0x30);
                } else {
                    Command(0x50);
                }
                uint16_t mask = m_BBMarkMask;
                // A nonzero byte_order masks out the high byte and so tests the low one; zero
                // tests the high byte.
                if (x16 && m_bUse8BitBadBlockMarking)
                    mask = (byte_order & 0xFF) ? 0xFF00 : 0x00FF;
                // Normally a good mark reads all ones and a mismatch means bad. When zero means
                // bad the compare is against 0, and the answer has to be inverted below.
                CompareSet(zero_means_bad ? 0x0000 : 0xFFFF, mask);

                uint16_t bad = special_codes ? SpecialBBmarkCompare(special_codes)
                                             : m_NandAPI_p->m_GangSktBase_p.read();
                // A match with 0 is the bad case here. With sockets 0xF active and mismatches 0xB,
                // ~0xB & 0xF leaves 0x4, so socket 2 is bad; the active mask keeps absent sockets
                // out.
                if (zero_means_bad)
                    bad = static_cast<uint16_t>(::ActiveDUTMaskGet() & ~bad & 0xF);
                // Reads each bad socket's own word for the log only; the result is not affected.
                for (int s = 0; s < kSockets; ++s) {
                    if (!(bad & (1u << s)))
                        continue;
                    uint16_t value = m_FpgaRegs[s].read();
                    if (!x16)
                        value &= 0xFF;
                    if (value)
                        kern::dbg_printf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n",
                                         value, static_cast<int>(b), static_cast<int>(page), s + 1);
                }
                if (bad)
                    ++marks_found;
                // One bad mark page is enough, so the pages are combined with OR.
                bits = static_cast<uint8_t>(bits | (bad & 0xF));
            }
            // Zeros are programmed into the mark pages of bad blocks, one socket at a time so that
            // sockets on which the block is good stay untouched.
            if (m_bFill00InitialBB && bits) {
                for (int s = 0; s < kSockets; ++s) {
                    if (!(bits & (1u << s)))
                        continue;
                    for (int k = 0; k < pages; ++k)
                        PageProgramDut(s, b, die_block, static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(b), k)),
                                       zero_page.get(), m_PageWords);
                }
            }
            // Assigned rather than ORed, so earlier content of the entry is lost;
            // AddNewBadBlocksToTable has to run after the scan for its bits to last.
            info[b] = bits;
        }
        SetDutsState(0xFF);
    }
    const int reset_failed = ResetDevice();
    return (reset_failed || busy_timeout) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Special marks and the image's own marks

uint16_t StdNand::SpecialBBmarkCompare(const uint16_t* codes)
{
    // Walks the code list in step with the words coming from the device and returns the mask of
    // bad sockets. The page must be loaded and positioned at the first spare word.
    NANDHardwareAPI& hw = *m_NandAPI_p;
    const uint16_t saved_mask = CompareMaskReg().read();
    bool flag_mode = false;
    uint32_t flag = 0;
    if (Feature("Bad Block Flag Type", 0)) {
        if (!m_flashapi_p->SFValueGet("Special BB flag", &flag)) {
            Raise(552, __LINE__, "Cannot find Special BB mark");
            // Neither the compare value nor the mask has been written yet, so there is nothing to
            // restore.
            return 0;
        }
        flag_mode = true;
        hw.m_CompareReg_p.write(static_cast<uint16_t>(flag));
    }
    // One word's mismatch mask under the code's mask; in flag mode a word
    // equal to the flag is bad, on the sockets still in the job.
    auto word = [&](uint16_t code) -> uint16_t {
        // The mask must be in place before the read, as the read itself does the compare. Each
        // call consumes one word.
        CompareMaskReg().write(CodeMask(code));
        uint16_t m = hw.m_GangSktBase_p.read();
        if (flag_mode) {
            uint16_t in_job = 0;
            // Sockets are numbered downwards from the bits: bit 0 asks for socket kSockets, the
            // last bit for socket 1.
            for (int s = 0; s < kSockets; ++s)
                if (m_flashapi_p->SocketStateGet(kSockets - s) == 1)
                    in_job = static_cast<uint16_t>(in_job | (1u << s));
            m = static_cast<uint16_t>(~m & in_job);
        }
        return m;
    };

    // The list ends with the spare area at the latest: a list made for larger
    // pages must not read past the end of this device's page.
    const size_t words = m_SpareWords;
    uint16_t result = 0;
    size_t i = 0;
    // Code 0 means the word is not looked at, but it still has to be read to move on to the next
    // position.
    for (; i < words && codes[i] == 0; ++i)
        (void)hw.m_GangSktBase_p.read();
    if (i < words && codes[i] >= 1 && codes[i] <= 6) {
        // The first real code only sets the starting mask; whether it is odd or even matters from
        // the second one on.
        result = word(codes[i]);
        for (++i; i < words && codes[i] != kCodeEnd; ++i) {
            const uint16_t code = codes[i];
            if (code == 0) {
                (void)hw.m_GangSktBase_p.read();
                continue;
            }
            if (code > 6)
                break;
            // Odd codes AND and even codes OR. For codes 0, 1, 3, 15 the first word is passed
            // over; if the second gives 0x6 and the third 0x3, the result is 0x2, socket 1 alone.
            const bool and_code = code % 2 == 1;
            // An AND cannot bring a socket back once the mask is 0, so the list ends here.
            if (and_code && result == 0)
                break;
            const uint16_t m = word(code);
            result = and_code ? static_cast<uint16_t>(result & m) : static_cast<uint16_t>(result | m);
        }
    }
    // Both registers are shared with other compares, so the saved mask and the all-ones value are
    // put back.
    CompareMaskReg().write(saved_mask);
    hw.m_CompareReg_p.write(0xFFFF);
    return result;
}

void StdNand::CheckImageBadBlkmark(uint32_t words, uint8_t** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                                   uint32_t page, const uint16_t* codes)
{
    // Data without spare words holds no mark, and the spare size below would wrap around if words
    // were smaller than m_MainWords.
    if (m_bStdProgramDone || words <= m_MainWords)
        return;
    const uint32_t bpw = BytesPerWord();
    const uint32_t spare_bytes = (words - m_MainWords) * bpw;
    // Common data is a single buffer for all sockets, so only data[0] is looked at; per-socket
    // data has one entry for each.
    const int buffers = mode == BadBlockMgr::DATA_MODE_PER_SOCKET ? kSockets : 1;
    for (int s = 0; s < buffers; ++s) {
        if (!data[s])
            continue; // no data for this socket on this page
        const uint8_t* spare = data[s] + m_MainWords * bpw;
        if (codes) {
            // The bound keeps a list written for a larger spare area from reading past this page's
            // data.
            for (uint32_t i = 0; codes[i] != kCodeEnd && (i + 1) * bpw <= spare_bytes; ++i) {
                const uint16_t code = codes[i];
                if (code == 0)
                    continue;
                if (code > 6)
                    break;
                bool good;
                if (code <= 2) {
                    const uint16_t w = WordAt(spare, i);
                    good = w == (bpw == 2 ? 0xFFFF : 0xFF);
                } else {
                    // 3/4: the low-address byte (on x16 the word's second
                    // byte); 5/6: the first byte.
                    const uint8_t byte = (code <= 4 && bpw == 2) ? spare[i * bpw + 1] : spare[i * bpw];
                    good = byte == 0xFF;
                }
                // One position that reads all ones settles this buffer as good, and the loop goes
                // on to the next one.
                if (good)
                    break;
                if (mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                                  static_cast<int>(block), static_cast<int>(page), kSockets - s, static_cast<int>(i));
                    Post(text);
                    Raise(553, __LINE__, text);
                } else {
                    char text[160];
                    std::snprintf(text, sizeof text,
                                  "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                                  static_cast<int>(block), static_cast<int>(page), static_cast<int>(i));
                    Post(text);
                    Raise(553, __LINE__, text);
                }
                // The first bad mark ends the check, so a page is reported once even if several
                // sockets carry one.
                return;
            }
            continue;
        }
        bool good;
        uint32_t adjusted = m_BadBlkmarkOffset;
        if (bpw == 1) {
            good = adjusted >= spare_bytes || spare[adjusted] == 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            // Words are stored high byte first. Offset 0 gives byte 0, or byte 1 (the low byte)
            // when job parameter 8 is set, the same choice as in ScanDefault. An offset past the
            // spare data counts as good.
            adjusted = 2 * m_BadBlkmarkOffset + (m_flashapi_p->JobParamGet(8) ? 1 : 0);
            good = adjusted >= spare_bytes || spare[adjusted] == 0xFF;
        } else {
            const uint16_t w = adjusted + 1 < spare_bytes
                                   ? static_cast<uint16_t>(spare[adjusted] << 8 | spare[adjusted + 1])
                                   : 0xFFFF;
            good = (w | m_BBMarkMask) == 0xFFFF;
        }
        if (!good) {
            PostF("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(block),
                  static_cast<int>(page));
            char text[200];
            std::snprintf(text, sizeof text,
                          "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                          "m_BadBlkmarkOffset = %d\n",
                          m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                          static_cast<int>(m_BadBlkmarkOffset));
            Post(text);
            Raise(553, __LINE__, text);
            return;
        }
    }
}

bool StdNand::IsBlockBad(int socket, uint32_t block)
{
    if (block >= m_DevBlocks) {
        Raise(32, __LINE__, "assert failed: block < m_DevBlocks");
        return false;
    }
    // Each table byte holds one bit per socket: with an entry of 0x05, socket 2 gives (0x05 >> 2)
    // & 1 = 1 and socket 1 gives 0.
    return (m_PrimaryBadBlockInfo_p[block] >> socket) & 1;
}

// Merges the blocks listed per socket into a table that is already filled. Inactive sockets and
// sockets without a list are passed over.
void StdNand::AddNewBadBlocksToTable(uint8_t* info)
{
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !m_NewBadBlkList_p[s])
            continue;
        for (int j = 0; j < m_NewBadBlkCount_p[s]; ++j) {
            const unsigned long block = m_NewBadBlkList_p[s][j];
            // A block beyond the device has no entry to mark.
            if (block < m_DevBlocks)
                info[block] = static_cast<uint8_t>(info[block] | (1u << s));
        }
    }
}
