// StdNand: the program operation. The first program after a power-up does
// the bad-block work the scheme asked for and the scheme's pre-program
// blocks; then the image window is programmed on every active socket and the
// OTP pages follow.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/stdnand.h"
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "include/Kernel.h"

// Carries a program job from the power-up work to the last status check. On the CPU path BlockLoop
// hands blocks to ProgramBlock_Std, which starts each page and leaves its status to be read before
// the next page with data; ProgStatusCheck collects the final one. Pre-program blocks go through
// the same block routine with a one-block window, and lose their sector selection until
// PreProgVeriBlocksFlagRestore gives it back. Failing statuses end in MisCompare, whose answer
// decides whether the job goes on.
int StdNand::Program(ImagePageInfo& window)
{
    SwitchToDie(0);
    const bool first_program = (m_FirstOpFlags & 0x1) != 0;
    if (first_program && m_BlocksToMarkBadRet == 0)
        WriteNewBadBlocks();
    if (ResetDevice())
        return kResultProgramFailed;
    CeLow();
    if (first_program) {
        // Either the job's feature or the scheme can ask for the fill; a 1 from the scheme
        // overrides whatever the feature says.
        uint32_t fill = Feature("Fill bad block with zero", 0);
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1)
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        if (Feature("Bad block handling type", 0) == 88)
            MarkBadBlock();
        // A failure here returns before a block of the window is touched and leaves bit 0 of
        // m_FirstOpFlags set.
        if (const int r = PreProgVeriBlocks())
            return r;
    }

    int result = 0;
    switch (ChooseDataPath(&window)) {
    case DataPath::Cpu:
        result = Program_Std(window);
        break;
    case DataPath::Velocast:
        result = PV_VC(window, PROGRAM);
        break;
    case DataPath::StateMachine:
        result = Program_SM(window);
        break;
    }
    if (result == 0) {
        // OTP pages are programmed only after the array succeeded, and before the closing reset.
        if (m_OTPInfo_p) {
            result = ProgramOTP(window);
            if (result)
                return result;
        }
        if (ResetDevice())
            result = kResultProgramFailed;
    }
    // The early returns above skip this line, so the first-program work is still due on the next
    // call; a failed data path does reach it and clears the bit.
    m_FirstOpFlags &= static_cast<uint8_t>(~0x1);
    return result;
}

int StdNand::Program_Std(ImagePageInfo& window)
{
    kern::dbg_printf("StdNand::Program() blk %d to %d (same as paging end block)\n", static_cast<int>(window.first_blk),
                     static_cast<int>(window.first_blk + window.num_blks - 1));
    BlockLoopSpec spec;
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, m_bb_mgr_p->NumBlocksProgGet());
    spec.order = BlockLoopSpec::AbortFirst;
    spec.sel_offset = m_SectorIdxOffset;
    spec.fail_code = kResultProgramFailed;

    if (ResetDevice())
        return kResultProgramFailed;
    CeLow();
    // CheckPageBBMarks looks at image marks only while this is false. It turns true again only
    // after the pass, the last page's status and the closing reset have all succeeded.
    m_bStdProgramDone = false;
    // The first callback picks the sockets for a block, the second programs it with the block
    // numbers BlockLoop translated for each socket.
    int result = BlockLoop(
        spec, [&](uint32_t block) { return UnwrittenSocketsHint(window, block); },
        [&](uint32_t block, const uint32_t* blocks, const uint32_t*) { return ProgramBlock_Std(window, block, blocks); });
    // The last page's status, unless the pass was aborted or failed.
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = kResultProgramFailed;
    if (result == 0)
        m_bStdProgramDone = true;
    return result;
}

// Returns with the last started page's status still unread, so the caller must follow with another
// status read, such as ProgStatusCheck. A result of 2 means the address phase failed; page
// failures give kResultProgramFailed.
int StdNand::ProgramBlock_Std(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets])
{
    CheckBlockFreePages(window, block);
    if (m_PagesPerBlock == 0)
        return 0;
    const uint32_t polls = Parms().prog_timeout;
    int result = 0;
    for (uint32_t page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        PageData pd;
        if (!ProgramPageData(window, block, page, pd))
            continue;
        // The previous page's status is read while every socket is still in
        // the page's job, so that no socket's failure goes unseen.
        result = GetProgResult(block, blocks, page);
        if (result)
            break;
        if (!NarrowSockets(pd))
            continue;
        // 0x80 opens the page and takes its address. On failure the sockets are restored before
        // leaving, since NarrowSockets may have reduced them for this page alone.
        if (BlkAddSet(0x80, false, block, blocks, page, polls, false)) {
            RestoreSockets(pd);
            result = 2;
            break;
        }
        if (pd.mode == BadBlockMgr::DATA_MODE_COMMON)
            PageProgramGang(pd.data[0], pd.words);
        else
            PageProgramSet(pd.data, pd.words);
        // 0x10 starts programming the loaded data, so it must follow the last data word.
        Command(0x10);
        Spin(10);
        // Bit 12 of reserved2 asks for the status at once, while the sockets are still narrowed to
        // those that took data.
        if (Parms().reserved2 & (1u << 12))
            result = GetProgResult(block, blocks, page);
        RestoreSockets(pd);
    }
    return result;
}

bool StdNand::ProgramPageData(ImagePageInfo& window, uint32_t block, uint32_t page, PageData& pd)
{
    // The order matters: a page skipped as free never gets as far as the request for its data.
    if (SkipPageAsFree(block, page) || !PageDataFor(window, block, page, pd))
        return false;
    CheckPageBBMarks(block, page, pd);
    return true;
}

void StdNand::CheckPageBBMarks(uint32_t block, uint32_t page, PageData& pd)
{
    if (!m_bCheckBBMarkInDataFile || m_bStdProgramDone)
        return;
    const uint16_t* codes = m_bb_mgr_p->HasSpecialBBmark() ? m_bb_mgr_p->GetSpecialBBmark() : nullptr;
    // Without a scheme list, a 16-bit device with pages under 1024 words uses the default codes.
    // If codes stays null, CheckImageBadBlkmark tests the single mark offset instead.
    if (!codes && m_DataWidth == 16 && pd.words < 1024)
        codes = device::default_BBmark_16bitsmallpage.data();
    const int mark_pages = GetBBMarkPages(static_cast<int>(block));
    for (int j = 0; j < mark_pages; ++j)
        if (static_cast<uint32_t>(GetRealBBMarkPage(static_cast<int>(block), j)) == page)
            CheckImageBadBlkmark(pd.words, pd.data, pd.mode, block, page, codes);
}

int StdNand::GetProgResult(uint32_t block, const uint32_t[kSockets], uint32_t page)
{
    return ReportProgramFailure(block, page, CpuProgramStatus());
}

int StdNand::SmProgResult(uint32_t block, uint32_t page)
{
    // The compare registers give the report its data, as on the CPU path.
    LoadStatusCompare();
    return ReportProgramFailure(block, page, m_NandAPI_p->SM_ProgData_GetResult());
}

// Loads the expected status first, waits in proportion to m_uSdelayBusyPoll, then sends read
// status (0x70) and polls. The result has a bit set for each failing socket; 0 means none failed.
uint16_t StdNand::CpuProgramStatus()
{
    LoadStatusCompare();
    Spin(m_uSdelayBusyPoll * 10);
    Command(0x70);
    return PollStatus(Parms().prog_timeout);
}

int StdNand::ReportProgramFailure(uint32_t block, uint32_t page, uint16_t failing)
{
    if (!failing)
        return 0;
    kern::dbg_printf("Program fail, log_blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    return ReportPageFailure(PROGRAM, block, page, failing, kResultProgramFailed);
}

// A true answer from MisCompare means the failure has been dealt with and the job may go on, so it
// becomes 0; a false one becomes the caller's fail_code.
int StdNand::ReportPageFailure(DEV_OP_E op, uint32_t block, uint32_t page, uint16_t failing, int fail_code)
{
    return MisCompare(op, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, page),
                      m_NandAPI_p->m_CompareReg_p.read())
               ? 0
               : fail_code;
}

// Takes no block or page, so a failure found here is reported at address 0.
int StdNand::ProgStatusCheck()
{
    Command(0x70);
    LoadStatusCompare();
    const uint16_t failing = PollStatus(Parms().prog_timeout);
    if (failing && !MisCompare(PROGRAM, static_cast<uint8_t>(failing & 0xFF), 0, m_NandAPI_p->m_CompareReg_p.read()))
        return kResultProgramFailed;
    return 0;
}

int StdNand::PreProgVeriBlocks()
{
    // The signed cast turns a count such as 0xFFFFFFFF into -1 and stops here; the unsigned loop
    // below would otherwise run through it as a huge count.
    if (static_cast<int32_t>(m_bb_mgr_p->GetNumBlocksPreProg()) <= 0)
        return 0;
    kern::dbg_printf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0);
    const uint32_t block_bytes = m_PageBytes * m_PagesPerBlock;
    const char* size_text = m_flashapi_p->JobParamTextGet(18);
    // Without the text the image size is 0, so a listed block with a nonzero extent counts as
    // beyond the image.
    const uint64_t image_size = size_text ? std::strtoull(size_text, nullptr, 10) : 0;

    HostBuffer buffer(*this, block_bytes);
    if (!buffer) {
        Raise(553, __LINE__, "No Enough Memory!");
        return kResultProgramFailed;
    }
    ImagePageInfo window{};
    window.beg_data_p = buffer.get();
    window.end_data_p = buffer.get() + block_bytes - 1;
    window.num_blks = 1;
    window.data_kind = 0;
    window.img_offset_64 = ~uint64_t{0};

    int result = 0;
    for (uint32_t i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && result == 0; ++i) {
        unsigned long listed[kSockets] = {};
        const int logical = m_bb_mgr_p->GetPreProgBlock(i, listed);
        const uint32_t block = static_cast<uint32_t>(logical);
        PostF("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", logical, static_cast<unsigned>(image_size));

        uint64_t start = 0, size = 0;
        SectorExtent(block, &start, &size);
        if (start + size > image_size) {
            // Beyond the image: programmed erased-looking, selected or not.
            std::memset(buffer.get(), 0xFF, block_bytes);
        } else if (m_flashapi_p->SectorSelGet(1, block)) {
            uint64_t offset = start * BytesPerWord();
            if (m_DataWidth % 8) {
                kern::dbg_printf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
                offset = (start >> 3) * m_DataWidth;
            }
            if (m_flashapi_p->ImageBufGet(offset, buffer.get(), block_bytes) < block_bytes) {
                Raise(552, __LINE__, "ImageBufGet Failed");
                return kResultProgramFailed;
            }
            // The block is deselected because its image data is being programmed here, and the
            // flag records that so the selection can be restored later. Blocks filled with 0xFF
            // set no flag.
            m_flashapi_p->SectorSelSet(1, block, 0);
            if (i < m_PreProgFlagCount)
                m_pPreProgFlags[i] = 1;
        } else {
            continue;
        }
        if (m_flashapi_p->SysEvtChk()) {
            result = kResultAborted;
            break;
        }
        // Computed in 64 bits because it can pass 4 GiB: block 40000 of 131072 bytes gives
        // 0x138800000, split into high 1 and low 0x38800000.
        const uint64_t window_offset = uint64_t{block} * block_bytes;
        window.img_offset_lo = static_cast<uint32_t>(window_offset);
        window.img_offset_hi = static_cast<uint32_t>(window_offset >> 32);
        window.first_blk = block;
        // The scheme's physical blocks are used as they are.
        uint32_t phys[kSockets], die_block[kSockets], die[kSockets];
        for (int s = 0; s < kSockets; ++s)
            phys[s] = static_cast<uint32_t>(listed[s]);
        BlockNumTranslate(~0u, phys, die_block, die);
        SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(logical)));
        for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            // Each die is verified straight after its programming, and the first failure ends both
            // loops.
            if (ProgramBlock_Std(window, block, die_block))
                result = kResultProgramFailed;
            else if (VerifyBlock_Std(window, block, die_block))
                result = kResultVerifyFailed;
        }
    }
    if (result)
        return result;
    if (const int r = ProgStatusCheck())
        return r;
    // Program goes on with the window after this, so die 0 is selected again and the device reset
    // with chip enable low.
    SwitchToDie(0);
    if (ResetDevice())
        return kResultProgramFailed;
    CeLow();
    return 0;
}

int StdNand::PreProgVeriBlocksFlagRestore()
{
    int count = 0;
    for (uint32_t i = 0;; ++i) {
        count = static_cast<int>(m_bb_mgr_p->GetNumBlocksPreProg());
        if (static_cast<int64_t>(i) >= count)
            break;
        unsigned long phys[kSockets] = {};
        const int block = m_bb_mgr_p->GetPreProgBlock(i, phys);
        // The negative test must come before the cast and the count test before the array access.
        // Clearing the flag afterwards keeps a second call from selecting the block again.
        if (block >= 0 && static_cast<uint32_t>(block) < m_ImgBlocks && i < m_PreProgFlagCount && m_pPreProgFlags[i]) {
            m_flashapi_p->SectorSelSet(1, static_cast<uint32_t>(block), 1);
            m_pPreProgFlags[i] = 0;
        }
    }
    return count;
}
