// StdNand: the passes on the FPGA's page state machine. The CPU loads a
// page's address and data into one of two page buffers while the machine
// programs or compares the page in the other; each page's result is
// collected just before the next page starts. Pages the scheme builds per
// socket go through the CPU-driven cycles, with the bus handed back to the
// CPU for them.
#include <cstring>

#include "engine/stdnand.h"
#include "include/Kernel.h"

namespace {
// The machine's page-RAM multiplexer and data input for pages the CPU loads.
constexpr int kBramMux = 2, kCpuLoadedData = 1;
} // namespace

int StdNand::Program_SM(ImagePageInfo& window)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    BlockLoopSpec spec;
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, m_bb_mgr_p->NumBlocksProgGet());
    spec.order = BlockLoopSpec::AbortFirst;
    spec.fail_code = kResultProgramFailed;
    kern::dbg_printf("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(spec.first),
                     static_cast<int>(spec.end) - 1, static_cast<int>(window.first_blk + window.num_blks - 1));
    if (spec.first >= spec.end)
        return 0;

    int result = ResetBeforePass(kResultProgramFailed);
    CeLow();
    if (result)
        return result;
    MachinePassGuard guard(hw);
    hw.SM_Clear();
    hw.SM_SetInterleavedVerify(m_bVerifyAfterProg);
    CompareMaskReg().write(m_BBMarkCompMask);

    // The on-chip ECC set-up of each block is CPU-driven: the bus is the
    // CPU's until the block step takes it.
    result = BlockLoop(
        spec,
        [&](uint32_t block) {
            hw.SM_ResetSwitchMask();
            return UnwrittenSocketsHint(window, block);
        },
        [&](uint32_t block, const uint32_t* blocks, const uint32_t*) {
            return ProgramBlock_SM(window, block, blocks);
        });
    hw.SM_ResetSwitchMask();
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = kResultProgramFailed;
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets])
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    CheckBlockFreePages(window, block);
    hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
    const uint32_t polls = Parms().prog_timeout;
    bool buffer_b = false;
    bool running = false; // a page started on the machine whose result is not yet collected
    int result = 0;
    for (uint32_t page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageData pd;
        if (!ProgramPageData(window, block, page, pd))
            continue;
        const bool common = LoadMachinePage(blocks, page, pd, buffer_b);
        // The previous page's result, while every socket is still in the
        // job; it ends the block after this page has been started.
        if (running) {
            result = SmProgResult(block, page);
            running = false;
        }
        if (!NarrowSockets(pd))
            continue;
        if (common) {
            hw.SM_DataWriteBuff8(pd.words, buffer_b);
            running = true;
        } else {
            hw.SM_ResetSwitchMask();
            if (BlkAddSet(0x80, false, block, blocks, page, polls, false) == 0) {
                PageProgramSet(pd.data, pd.words);
                Command(0x10);
                Spin(10);
                BusyWait(static_cast<int>(polls), PROGRAM, DeviceAddrCompute(block, page), true);
                // The machine never saw this page: its status comes from
                // the devices, as on the CPU path.
                if (const int r = ReportProgramFailure(block, page, CpuProgramStatus()))
                    result = r;
            }
            hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
        }
        buffer_b = !buffer_b;
        RestoreSockets(pd);
    }
    if (running) {
        if (result == 0)
            result = SmProgResult(block, m_PagesPerBlock);
        else
            hw.SM_ProgData_GetResult(); // the pass ends: let the page finish before the CPU takes the bus
    }
    hw.SM_ResetSwitchMask();
    return result;
}

// The page's address words, and its data when one buffer serves every
// socket, into page buffer A or B; whether the machine takes the page.
bool StdNand::LoadMachinePage(const uint32_t blocks[kSockets], uint32_t page, const PageData& pd, bool buffer_b)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    uint32_t addr[5];
    GenerateDevAddr(blocks, page, addr);
    hw.SM_SetNandAddr(addr, buffer_b);
    if (pd.mode != BadBlockMgr::DATA_MODE_COMMON)
        return false;
    hw.CopyData2BRAM(pd.data[0], buffer_b, pd.words * BytesPerWord());
    return true;
}

int StdNand::Verify_SM(ImagePageInfo& window)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    const uint32_t pages = m_PagesPerBlock / m_VerifyLevel;
    BlockLoopSpec spec;
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, ReadBackOperation() ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
    spec.order = BlockLoopSpec::SelectionFirst;
    spec.fail_code = kResultVerifyFailed;
    kern::dbg_printf("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", static_cast<int>(spec.first),
                     static_cast<int>(spec.end) - 1, static_cast<int>(window.first_blk + window.num_blks - 1));
    if (pages != m_PagesPerBlock)
        kern::dbg_printf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
    if (spec.first >= spec.end)
        return 0;
    const uint32_t* op = m_flashapi_p->CurrentOpGet();
    if (m_bVerifyAfterProg && op && op[0] == 10) {
        kern::dbg_printf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    int result = ResetBeforePass(kResultProgramFailed);
    if (result)
        return result;
    CeLow();
    MachinePassGuard guard(hw);
    hw.SM_Clear();
    hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
    CompareMaskReg().write(m_BBMarkCompMask);
    result = BlockLoop(
        spec,
        [&](uint32_t block) {
            hw.SM_ResetSwitchMask();
            return UnwrittenSocketsHint(window, block);
        },
        [&](uint32_t block, const uint32_t* blocks, const uint32_t*) {
            hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
            return VerifyBlock_SM(window, block, blocks, pages);
        });
    hw.SM_ResetSwitchMask();
    if (ResetDevice())
        result = kResultVerifyFailed;
    return result;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets], uint32_t pages)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    SetVerifyBudgets(block);
    const uint32_t excluded = QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWords : 0;
    bool buffer_b = false;
    bool running = false;
    uint32_t running_page = 0;
    int result = 0;
    for (uint32_t page = 0; page < pages && result == 0; ++page) {
        PageData pd;
        if (!PageDataFor(window, block, page, pd))
            continue;
        const bool common = LoadMachinePage(blocks, page, pd, buffer_b);
        if (running) {
            running = false;
            if ((result = SmVerifyResult(block, running_page, page)) != 0)
                break;
        }
        if (!NarrowSockets(pd))
            continue;
        const uint32_t words = pd.words > excluded ? pd.words - excluded : 0;
        if (common) {
            hw.SM_DataCompareBuff8(words, buffer_b, true);
            running = true;
            running_page = page;
        } else {
            hw.SM_ResetSwitchMask();
            if (!LoadPageForRead(block, blocks, page, true))
                result = 2;
            else
                result = PageVerifySet(block, page, pd.data, words);
            hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
        }
        buffer_b = !buffer_b;
        RestoreSockets(pd);
    }
    if (running) {
        if (result == 0)
            result = SmVerifyResult(block, running_page, pages);
        else
            hw.SM_VerData_GetResult();
    }
    return result;
}

// The result of the compare of `page`, evaluated against the bit-error
// limits and reported; 11 when the host refuses. `at` is the page the
// debug line names (the one about to start).
int StdNand::SmVerifyResult(uint32_t block, uint32_t page, uint32_t at)
{
    uint16_t failing = m_NandAPI_p->SM_VerData_GetResult();
    if (failing)
        failing = ProcessVerifyBitFail(block, page, failing, nullptr);
    if (!failing)
        return 0;
    kern::dbg_printf("Verify fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(at));
    return ReportPageFailure(VERIFY, block, page, failing, kResultVerifyFailed);
}

int StdNand::BlankCheck_SM()
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    kern::dbg_printf("StdNand::BlankCheck_SM()\n");
    BlankCheckHint hint(*this);
    const uint32_t pages = m_PagesPerBlock / m_VerifyLevel;
    if (pages != m_PagesPerBlock)
        kern::dbg_printf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                         static_cast<int>(pages));
    const uint32_t words = m_MainWords + m_SpareWords;
    int result = ResetBeforePass(kResultBlankFailed);
    if (result)
        return result;

    MachinePassGuard guard(hw);
    auto take_bus = [&] {
        CeLow();
        hw.SM_Clear();
        hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
        CompareMaskReg().write(m_BBMarkCompMask);
    };
    take_bus();
    {
        HostBuffer ones(*this, words * BytesPerWord() + 10);
        if (!ones) {
            Raise(553, __LINE__, "No Enough Memory!");
            return kResultBlankFailed;
        }
        std::memset(ones.get(), 0xFF, words * BytesPerWord() + 10);
        hw.CopyData2BRAM(ones.get(), false, words * BytesPerWord());
    }
    take_bus();

    BlockLoopSpec spec;
    spec.first = 0;
    spec.end = m_bb_mgr_p->NumBlocksProgGet();
    spec.order = BlockLoopSpec::SelectionFirst;
    spec.fail_code = kResultBlankFailed;
    result = BlockLoop(
        spec,
        [&](uint32_t block) {
            // The hint and the on-chip ECC set-up may drive the bus.
            hw.SM_ResetSwitchMask();
            return hint(block);
        },
        [&](uint32_t block, const uint32_t* blocks, const uint32_t*) {
            hw.SM_SetSwitchMask(kBramMux, kCpuLoadedData);
            for (uint32_t page = 0; page < pages; ++page) {
                uint32_t addr[5];
                GenerateDevAddr(blocks, page, addr);
                hw.SM_SetNandAddr(addr, false);
                hw.SM_DataCompareBuff8(words, false, true);
                const uint16_t failing = hw.SM_VerData_GetResult();
                if (!failing)
                    continue;
                kern::dbg_printf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
                if (!MisCompare(BLANKCHECK, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, page),
                                0xFFFF))
                    return 1;
            }
            return 0;
        });
    hw.SM_ResetSwitchMask();
    if (ResetDevice())
        result = kResultBlankFailed;
    return result;
}
