// StdNand: the verify operation and the bit-error accounting: a page may
// differ from the expected data by a limited number of bits per page, per
// block and per device (socket).
#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "engine/stdnand.h"
#include "include/Kernel.h"

// Compares the flash with the image and decides, socket by socket, whether the differing bits stay
// within the allowance. Verify picks a data path; on the CPU path Verify_Std walks the blocks,
// VerifyBlock_Std loads the pages, and PageVerifyGang or PageVerifySet compares them, depending on
// whether the sockets share one image. Bit counts go through ProcessVerifyBitFail, which returns a
// mask of failing sockets and draws down the remaining budgets; MisCompare then says whether to go
// on. m_ErrBitsPerPage has to be set for a block before its pages are compared. A nonzero result
// stops the later steps.
int StdNand::Verify(ImagePageInfo& window)
{
    SwitchToDie(0);
    int result = 0;
    switch (ChooseDataPath(&window)) {
    case DataPath::Cpu:
        result = Verify_Std(window);
        break;
    case DataPath::Velocast:
        result = PV_VC(window, VERIFY);
        break;
    case DataPath::StateMachine:
        result = Verify_SM(window);
        break;
    }
    // The OTP check and the closing reset run only while the result is still 0, so an earlier
    // failure code reaches the caller unchanged.
    if (result == 0) {
        if (m_OTPInfo_p)
            result = VerifyOTP(window);
        if (result == 0 && ResetDevice())
            result = kResultVerifyFailed;
    }
    // Cleared on success and failure alike, so the next operation does not see this flag left over
    // from the verify.
    m_FirstOpFlags &= static_cast<uint8_t>(~0x2);
    return result;
}

int StdNand::Verify_Std(ImagePageInfo& window)
{
    kern::dbg_printf("StdNand::Verify() blk %d to %d (same as paging end block)\n", static_cast<int>(window.first_blk),
                     static_cast<int>(window.first_blk + window.num_blks - 1));
    BlockLoopSpec spec;
    // The end of the range depends on which block count applies: the read count when this verify
    // is a read-back, else the programming count.
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, ReadBackOperation() ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
    spec.order = BlockLoopSpec::SelectionFirst;
    spec.sel_offset = m_SectorIdxOffset;
    spec.fail_code = kResultVerifyFailed;
    CeLow();
    // A per-chip allowance counts as a real limit only between 1 and 0x0FFFFFFE. Zero and values
    // from 0x0FFFFFFF up pass this test; a real limit is refused on this path before a block is
    // read.
    if (m_ErrBitsPerChip > 0 && m_ErrBitsPerChip < 0x0FFFFFFF) {
        kern::dbg_printf("Error bits allowed per chip needs to run with FPGA.\n");
        Raise(552, __LINE__, "Error bits allowed per chip not supported on KVI");
        return kResultVerifyFailed;
    }
    int result = BlockLoop(
        spec, [&](uint32_t block) { return UnwrittenSocketsHint(window, block); },
        [&](uint32_t block, const uint32_t* blocks, const uint32_t*) { return VerifyBlock_Std(window, block, blocks); });
    // The reset runs whatever the loop returned, and a failing reset replaces that result, even a
    // different failure code.
    if (ResetDevice())
        result = kResultVerifyFailed;
    return result;
}

// Sets the page allowance for this block, then loads and compares its pages in ascending order
// until one gives a nonzero result. A page that cannot be loaded returns 2 at once, which also
// skips the optional die reset at the end.
int StdNand::VerifyBlock_Std(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets])
{
    const uint32_t scheme_limit = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block)));
    // The stricter limit wins: 4 bits from the scheme and 2 in m_ErrBitsPerPageSF give 2. It is
    // worked out again for each block because the scheme's answer may depend on the block number.
    m_ErrBitsPerPage = scheme_limit < m_ErrBitsPerPageSF ? scheme_limit : m_ErrBitsPerPageSF;
    if (static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block))) < 0x0FFFFFFF) {
        kern::dbg_printf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Raise(552, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on KVI");
        return kResultVerifyFailed;
    }
    // On-chip ECC rewrites the spare area: it is not compared.
    const uint32_t excluded = QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWords : 0;
    int result = 0;
    for (uint32_t page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageData pd;
        // A page without image data, or one for which NarrowSockets finds nothing to do, is
        // skipped without being loaded. Once NarrowSockets has succeeded, each way out of the
        // iteration has to pass RestoreSockets, or the next page would start with the narrowed
        // selection.
        if (!PageDataFor(window, block, page, pd) || !NarrowSockets(pd))
            continue;
        if (!LoadPageForRead(block, blocks, page, true)) {
            RestoreSockets(pd);
            return 2;
        }
        // With 2112 words and 64 excluded, 2048 are compared. The test keeps the unsigned
        // subtraction from wrapping when the page has fewer words than are excluded.
        const uint32_t words = pd.words > excluded ? pd.words - excluded : 0;
        // In common mode the sockets share one buffer, so data[0] stands for all of them;
        // otherwise each socket is compared with its own buffer.
        if (pd.mode == BadBlockMgr::DATA_MODE_COMMON)
            result = PageVerifyGang(block, page, pd.data[0], words);
        else
            result = PageVerifySet(block, page, pd.data, words);
        RestoreSockets(pd);
    }
    // Runs after a failed compare too, and a failing reset then takes the place of the compare
    // result.
    if (Parms().reserved3 & 0x10) {
        if (ResetDie())
            return kResultVerifyFailed;
        // The reset leaves the devices deselected; the pass reads on.
        CeLow();
    }
    return result;
}

// Compares one page on the selected sockets against a single buffer. With no allowance a plain
// word compare yields the failing mask; with one, the bits are counted per socket and
// ProcessVerifyBitFail decides. MisCompare is asked at most once for the page, and a nonzero
// answer lets the verify go on as if the page had passed.
int StdNand::PageVerifyGang(uint32_t block, uint32_t page, const uint8_t* data, uint32_t words)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    CompareMaskReg().write(m_BBMarkCompMask);
    uint16_t failing = 0;
    // Each entry packs two values: the bit-error count in the top 8 bits and the position reached
    // in the lower 24.
    uint32_t first_fail[kSockets] = {};
    if (m_ErrBitsPerPage == 0) {
        failing = CompareWords(data, words);
    } else {
        int counts[kSockets] = {};
        const int limit = static_cast<int>(m_ErrBitsPerPage);
        if (m_DataWidth == 8) {
            hw.DataCompareBuff8(data, words, limit, first_fail, counts);
        } else {
            // The 16-bit compare takes whole words, so the byte buffer is first turned into words
            // by WordAt.
            std::vector<uint16_t> page_words(words);
            for (uint32_t w = 0; w < words; ++w)
                page_words[w] = WordAt(data, w);
            hw.DataCompareBuff16(page_words.data(), words, limit, first_fail);
            // This compare has no separate count output, so the counts come out of the packed
            // entries: 0x03000010 means 3 errors up to position 16.
            for (int s = 0; s < kSockets; ++s)
                counts[s] = static_cast<int>(first_fail[s] >> 24);
        }
        // A socket with errors but no recorded position gets the last word of the page, so that
        // the message below has something to show: 3 errors in 2112 words become 0x0300083F. The
        // 16-bit path never needs this, since its counts come from first_fail itself.
        for (int s = 0; s < kSockets; ++s)
            if (counts[s] && !first_fail[s])
                first_fail[s] = static_cast<uint32_t>(counts[s]) << 24 | (words ? words - 1 : 0);
        failing = ProcessVerifyBitFail(block, page, 0, counts);
    }
    if (!failing)
        return 0;
    const uint8_t answer =
        MisCompare(VERIFY, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, page), hw.m_CompareReg_p.read());
    if (m_ErrBitsPerPage) {
        for (int s = 0; s < kSockets; ++s)
            if (failing & (1u << s))
                PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", s,
                      static_cast<int>(first_fail[s] >> 24), static_cast<int>(first_fail[s] & 0xFFFFFF),
                      static_cast<int>(block), static_cast<int>(page));
    }
    return answer ? 0 : kResultVerifyFailed;
}

// Compares one page word by word when the sockets expect different data. Error counts are running
// totals for the page, and the limits are checked again at each word that mismatches. Unlike the
// gang compare, MisCompare is asked per failing word, with the word offset added to the address.
int StdNand::PageVerifySet(uint32_t block, uint32_t page, uint8_t* const data[kSockets], uint32_t words)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    CompareMaskReg().write(m_BBMarkCompMask);
    const uint16_t bus_bits = m_DataWidth == 16 ? 0xFFFF : 0x00FF;
    // A socket without data for this page takes no part in the compare.
    uint16_t with_data = 0;
    for (int s = 0; s < kSockets; ++s)
        if (data[s])
            with_data = static_cast<uint16_t>(with_data | (1u << s));
    int counts[kSockets] = {};
    for (uint32_t w = 0; w < words; ++w) {
        uint16_t expected[kSockets];
        for (int s = 0; s < kSockets; ++s) {
            // A socket without data gets all ones on the bus lines in use; its result is masked
            // out by with_data below.
            expected[s] = data[s] ? WordAt(data[s], w) : bus_bits;
            hw.m_AddrReg_p[s].write(expected[s]);
        }
        // The expected values must be in place before mode bit 0x08 is set, because the single
        // gang read that follows returns the mismatch mask, one bit per socket. The mode is then
        // put back and the registers are zeroed before normal accesses resume.
        const uint16_t mode = hw.m_NandModeReg_p.read();
        hw.m_NandModeReg_p.write(static_cast<uint16_t>(mode | 0x08));
        const uint16_t mismatch = static_cast<uint16_t>(hw.m_GangSktBase_p.read() & with_data);
        hw.m_NandModeReg_p.write(mode);
        for (const Reg16& r : hw.m_AddrReg_p)
            r.write(0);
        if (!mismatch)
            continue;
        // XOR leaves a 1 for each wrong bit: 0xFF expected and 0xF7 read give 0x08, one error.
        // Counting stops once a socket is past its page allowance, as more errors could not change
        // the page verdict.
        for (int s = 0; s < kSockets; ++s)
            if ((mismatch & (1u << s)) && counts[s] <= static_cast<int>(m_ErrBitsPerPage))
                counts[s] += std::popcount(static_cast<uint16_t>((hw.m_DutDataReg_p[s].read() ^ expected[s]) & bus_bits));
        const uint16_t failing = ProcessVerifyBitFail(block, page, 0, counts);
        if (!failing)
            continue;
        if (m_ErrBitsPerPage) {
            for (int s = 0; s < kSockets; ++s)
                if (failing & (1u << s))
                    PostF("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", s, counts[s],
                          static_cast<int>(w), static_cast<int>(block), static_cast<int>(page));
        }
        // A nonzero answer carries on with the next word; the counts are kept, so a socket already
        // over the limit is reported again at the next mismatch.
        if (!MisCompare(VERIFY, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, page) + w, 0))
            return kResultVerifyFailed;
    }
    return 0;
}

// Turns error counts into a mask of failing sockets. A socket passes only if its count fits the
// page, block and chip allowances together; its count is then charged to the block and chip
// budgets, whether it passed or not.
uint16_t StdNand::ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t status, int counts[kSockets])
{
    // Without counts the FPGA compared: its count register has the errors
    // of every failing socket (a byte each on FPGAs with bit-error records,
    // else a nibble) and, with records, the errors per sector.
    NANDHardwareAPI& hw = *m_NandAPI_p;
    const bool fpga = counts == nullptr;
    const bool wide = !hw.m_ErrBRecord_p.is_null();
    const uint32_t main_bytes = m_MainWords * BytesPerWord();
    uint8_t per_sector[NANDHardwareAPI::kErrBitSectors][kSockets] = {};
    uint32_t errors = 0;
    uint32_t result = 0;
    if (fpga) {
        errors = hw.GetBitErrStatus(per_sector, static_cast<uint16_t>(main_bytes),
                                    static_cast<uint16_t>(m_SpareWords * BytesPerWord()));
        if (errors == 0)
            return status;
        // Starting from the status keeps the timeout bits (socket bit plus 4) in the returned
        // mask; the loop clears a socket's fail bit only when its count is acceptable.
        result = status;
    }
    for (int s = 0; s < kSockets; ++s) {
        uint32_t e;
        if (fpga) {
            // A socket that timed out stays failed, without a count.
            if (!(status & (1u << s)) || (status & (1u << (s + 4))))
                continue;
            // With byte counts, 0x00050002 means 2 errors for index 0 and 5 for index 2; with
            // nibbles the same counts read 0x0502.
            e = wide ? (errors >> (8 * s)) & 0xFF : (errors >> (4 * s)) & 0xF;
        } else {
            if (counts[s] <= 0)
                continue;
            e = static_cast<uint32_t>(counts[s]);
        }
        // Messages number the sockets in reverse of the index: index 0 is shown as socket
        // kSockets.
        const int socket = kSockets - s;
        uint32_t& block_left = m_pdwErrorBitsAllowLeftInBlock[s];
        int32_t& chip_left = m_pErrorBitsAllowLeftPerChip[s];
        const bool page_ok = e <= m_ErrBitsPerPage;
        const bool block_ok = e <= block_left;
        // Compared as 64-bit signed values because the chip budget may already be negative; an
        // unsigned compare would take that for a huge allowance.
        const bool chip_ok = static_cast<int64_t>(e) <= chip_left;
        if (page_ok && block_ok && chip_ok) {
            result &= ~(1u << s);
            kern::dbg_printf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", static_cast<int>(block),
                             static_cast<int>(page), socket, static_cast<int>(e));
        } else {
            result |= 1u << s;
            if (!page_ok)
                PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n",
                      static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(e),
                      static_cast<int>(m_ErrBitsPerPageSF));
            if (!block_ok)
                PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pdwErrorBitsAllowLeftInBlock left #%d\n",
                      static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(e),
                      static_cast<int>(block_left));
            if (!chip_ok)
                PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pErrorBitsAllowLeftPerChip left #%d\n",
                      static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(e),
                      static_cast<int>(chip_left));
        }
        // The block budget is unsigned and stops at 0: 3 left and 5 errors leave 0, not a wrapped
        // value. The chip budget below is signed and would go from 3 to -2.
        if (block_left < e) {
            PostF("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)\n",
                  static_cast<int>(block), static_cast<int>(page), socket, static_cast<int>(e),
                  static_cast<int>(block_left));
            block_left = 0;
        } else {
            block_left -= e;
        }
        chip_left = static_cast<int32_t>(static_cast<int64_t>(chip_left) - e);
        // The statistics hold counts of 1 to 4 errors in slots 0 to 3; larger counts are not
        // recorded.
        if (e >= 1 && e <= 4)
            ++m_BitErrStats[s][e - 1];
    }
    const uint32_t sector_limit = hw.m_ErrBitsAllowedPerSector;
    if (fpga && wide && sector_limit > 0) {
        // 2048 main bytes make 4 sectors of 512; the cap keeps the index inside per_sector.
        const uint32_t sectors = std::min<uint32_t>(main_bytes / 512, NANDHardwareAPI::kErrBitSectors);
        for (int s = 0; s < kSockets; ++s)
            for (uint32_t k = 0; k < sectors; ++k)
                if (per_sector[k][s] > sector_limit) {
                    // Fails the socket even if its page total was acceptable. The break limits the
                    // report to the first sector over the limit for each socket.
                    result |= 1u << s;
                    PostF("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector %d\n",
                          static_cast<int>(block), static_cast<int>(page), static_cast<int>(k), kSockets - s,
                          static_cast<int>(per_sector[k][s]), static_cast<int>(sector_limit));
                    break;
                }
    }
    return static_cast<uint16_t>(result & 0xFFFF);
}

// Sets the page limit and refills the per-socket block budgets that ProcessVerifyBitFail draws
// down. It has to run before a block's pages are charged, or the remainder of the previous block
// would still apply. The per-chip budgets are left alone, so they carry on across blocks.
void StdNand::SetVerifyBudgets(uint32_t block)
{
    const uint32_t scheme_limit = static_cast<uint32_t>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block)));
    m_ErrBitsPerPage = scheme_limit < m_ErrBitsPerPageSF ? scheme_limit : m_ErrBitsPerPageSF;
    const uint32_t block_budget =
        static_cast<uint32_t>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
    for (uint32_t& left : m_pdwErrorBitsAllowLeftInBlock)
        left = block_budget;
}
