// StdNand: the read operation (device contents into the host's window) and
// the blank check (every selected block of the scheme's range all ones).
#include <cstring>

#include "engine/stdnand.h"
#include "include/Kernel.h"

int StdNand::Read(ImagePageInfo& window)
{
    BlockLoopSpec spec;
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, m_bb_mgr_p->NumBlocksReadGet());
    spec.order = BlockLoopSpec::AbortOnly;
    spec.fail_code = kResultReadFailed;
    kern::dbg_printf("StdNand::Read()  blk %d to %d (paging end block is %d)\n", static_cast<int>(spec.first),
                     static_cast<int>(spec.end) - 1, static_cast<int>(window.first_blk + window.num_blks - 1));
    m_bReadSincePowerUp = true;
    SwitchToDie(0);
    CeLow();
    const uint32_t bpw = BytesPerWord();
    const Reg16 single = m_NandAPI_p->m_SingleSktBase_p;
    // The read walks every logical block of the window, also those that a
    // scheme's map leaves without a physical block on some socket.
    class LeaveOutMissingBlocks {
    public:
        explicit LeaveOutMissingBlocks(bool& flag) : m_flag(flag) { m_flag = true; }
        ~LeaveOutMissingBlocks() { m_flag = false; }
        LeaveOutMissingBlocks(const LeaveOutMissingBlocks&) = delete;
        LeaveOutMissingBlocks& operator=(const LeaveOutMissingBlocks&) = delete;

    private:
        bool& m_flag;
    } leave_out(m_bNoBlockLeftOut);
    auto read_pages = [&](uint32_t block, const uint32_t* blocks) {
        for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
            const uint32_t words = m_bb_mgr_p->NumWordsReadPerPageGet(block, page);
            uint8_t* p = nullptr;
            m_bb_mgr_p->PageDataGetRead(block, page, p, window);
            if (!p)
                continue;
            // The page's words must land inside the host's window.
            if (p < window.beg_data_p || p > window.end_data_p ||
                static_cast<uint64_t>(window.end_data_p - p) + 1 < uint64_t{words} * bpw) {
                Raise(40, __LINE__, nullptr);
                return 1;
            }
            m_flashapi_p->BusPhaseSet(1);
            if (!LoadPageForRead(block, blocks, page, true))
                return 1;
            m_flashapi_p->BusPhaseSet(2);
            for (uint32_t w = 0; w < words; ++w) {
                const uint16_t v = single.read();
                if (bpw == 1) {
                    p[w] = static_cast<uint8_t>(v);
                } else {
                    p[2 * w] = static_cast<uint8_t>(v >> 8);
                    p[2 * w + 1] = static_cast<uint8_t>(v);
                }
            }
        }
        return 0;
    };
    int result = BlockLoop(spec, NoHint, [&](uint32_t block, const uint32_t* blocks, const uint32_t* phys) {
        // A socket on which the block has no physical block reads nothing of
        // it: the block is left out of the read image when that is the
        // socket being read, else such sockets are switched off for it.
        uint32_t with_block = 0;
        for (int s = 0; s < kSockets; ++s)
            if (phys[s] != kNoPhysicalBlock)
                with_block |= 1u << s;
        if (with_block == 0xF)
            return read_pages(block, blocks);
        uint16_t read_dut = 0;
        LM_Phapi::ActiveReadDUTGet(&read_dut);
        if (!(with_block & (1u << (read_dut - 1))))
            return 0;
        int r = 0;
        if (SetDutsState(with_block))
            r = read_pages(block, blocks);
        SetDutsState(0xFF);
        return r;
    });
    if (result == 0 && m_OTPInfo_p)
        result = ReadOTP(window);
    m_flashapi_p->BusPhaseSet(1);
    if (ResetDevice())
        result = kResultReadFailed;
    m_flashapi_p->BusPhaseSet(2);
    if (result == 0)
        m_bb_mgr_p->NewImageDataNotify();
    return result;
}

int StdNand::BlankCheck()
{
    SwitchToDie(0);
    int result = ((Parms().reserved4 & 0x4) || !m_NandAPI_p->SpeedUpInstalled()) ? BlankCheck_Std() : BlankCheck_SM();
    if (result == 0) {
        if (m_OTPInfo_p) {
            result = BlankCheckOTP();
            if (result)
                return result;
        }
        if (ResetDevice())
            result = kResultBlankFailed;
    }
    return result;
}

// The scheme may name per block which sockets to check, from page 0 of a
// window over a buffer of two pages; sockets without the block are left
// out whatever it names.
StdNand::BlankCheckHint::BlankCheckHint(StdNand& engine)
    : m_engine(engine), m_hinted(engine.m_bb_mgr_p->BBMDisturbBlankCheck() != 0),
      m_buffer(engine, m_hinted ? 2 * engine.m_PageBytes : 0)
{
    if (!m_hinted)
        return;
    if (!m_buffer) {
        engine.Raise(553, __LINE__, "No Enough Memory!");
        return;
    }
    std::memset(m_buffer.get(), 0xFF, 2 * engine.m_PageBytes);
    m_window.beg_data_p = m_buffer.get();
    // The window ends with its buffer: the scheme is asked for page 0 only.
    m_window.end_data_p = m_buffer.get() + 2 * engine.m_PageBytes - 1;
    m_window.num_blks = 1;
    m_window.data_kind = 0;
    m_window.img_offset_64 = ~uint64_t{0};
}

int StdNand::BlankCheckHint::operator()(uint32_t block)
{
    // A socket on which the block has no physical block has nothing of it
    // to check.
    uint32_t mask = ~m_engine.SocketsWithoutBlock(block) & 0xFu;
    if (m_hinted) {
        const uint64_t offset = uint64_t{block} * m_engine.m_PagesPerBlock * m_engine.m_PageBytes;
        m_window.img_offset_lo = static_cast<uint32_t>(offset);
        m_window.img_offset_hi = static_cast<uint32_t>(offset >> 32);
        m_window.first_blk = block;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[kSockets] = {};
        m_engine.m_bb_mgr_p->PageDataGet(block, 0, mode, data, m_window);
        mask &= m_engine.CheckDutlife(mode, data) & 0xF;
    }
    if (mask == 0)
        return kHintSkip;
    if (mask == 0xF)
        return kHintGoOn;
    if (!m_engine.SetDutsState(mask)) {
        m_engine.SetDutsState(0xFF);
        return kHintSkip;
    }
    return kHintRestore;
}

int StdNand::BlankCheck_Std()
{
    kern::dbg_printf("StdNand::BlankCheck_Std()\n");
    BlankCheckHint hint(*this);

    BlockLoopSpec spec;
    spec.first = 0;
    spec.end = m_bb_mgr_p->NumBlocksProgGet();
    spec.order = BlockLoopSpec::SelectionFirst;
    spec.sel_offset = m_SectorIdxOffset;
    spec.fail_code = kResultBlankFailed;
    const uint32_t words = m_MainWords + m_SpareWords;
    SwitchToDie(0);
    CeLow();
    NANDHardwareAPI& hw = *m_NandAPI_p;
    auto hint_of = [&](uint32_t block) { return hint(block); };
    int result = BlockLoop(spec, hint_of, [&](uint32_t block, const uint32_t* blocks, const uint32_t*) {
        for (uint32_t page = 0; page < m_PagesPerBlock; ++page) {
            if (!LoadPageForRead(block, blocks, page, false))
                return 1;
            CompareSet(0xFFFF, m_BBMarkCompMask);
            for (uint32_t w = 0; w < words; ++w) {
                const uint16_t m = hw.m_GangSktBase_p.read();
                if (m && !MisCompare(BLANKCHECK, static_cast<uint8_t>(m & 0xFF), DeviceAddrCompute(block, page) + w,
                                     0xFFFF))
                    return 1;
            }
        }
        return 0;
    });
    if (ResetDevice())
        result = kResultReadFailed;
    return result;
}
