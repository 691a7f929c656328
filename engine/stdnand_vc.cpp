// StdNand: the Velocast stream pass. The FPGA loads the host's image stream
// into its page RAM, in 512-byte units, and the state machine programs or
// compares each page straight from there; the CPU keeps the stream one page
// ahead, starts each page and collects the results.
//
// The stream is followed page by page in image order: before a page starts,
// the pages between the stream's read position and the page (of blocks the
// pass leaves out) are streamed through unused, so that every page is taken
// from its own place in the stream and never from another's.
#include <algorithm>
#include <cstring>

#include "engine/stdnand.h"
#include "include/Kernel.h"

namespace {
constexpr int kBramMux = 2, kStreamData = 0;
constexpr uint32_t kUnitBytes = 512;
constexpr uint32_t kPreloadBytes = 0x2000;
constexpr uint8_t kPseudoFill = 0xDE;
constexpr uint32_t kPseudoRunLimit = 8;
const char kPassTopUp[] = "assert failed: nNumPages_MS > 0";
const char kDrainTopUp[] = "assert failed: nNumPages_MS>0";
constexpr int kStepFailed = -1;
} // namespace

// The page-RAM bookkeeping of one pass, in bytes of the FPGA's page RAM:
// what the stream has delivered (fill), what the pass has asked for
// (required), where the next page starts (read address), and the stream's
// read position in pages of the window.
struct StdNand::VcStream {
    StdNand& engine;
    NANDHardwareAPI& hw;
    uint32_t page_bytes;
    uint32_t pages_per_block;
    uint64_t first_page;  // image page index of the window's first byte
    uint8_t* drain_page;  // the engine's own page for pages streamed through
    uint64_t fill = 0;
    uint64_t required = 0;
    uint64_t read_address = 0;
    uint64_t units_loaded = 0;
    uint64_t pages_streamed = 0; // pages of the window before the read address
    bool covered = false;        // `required` includes the page at the read address

    uint32_t ReadAddress() const { return static_cast<uint32_t>(read_address % NANDHardwareAPI::VC_PAGE_RAM_SIZE); }

    void TopUp(const char* assertion)
    {
        if (fill >= required)
            return;
        const uint64_t units = (required - fill + kUnitBytes - 1) / kUnitBytes;
        if (units == 0) {
            engine.Raise(32, __LINE__, assertion);
            return;
        }
        hw.SD_MassStorageWaitDone();
        hw.SD_MassStorageLoad(static_cast<int>(units));
        fill += kUnitBytes * units;
        units_loaded += units;
    }
    // The page at the read address is asked for (a block's first page).
    void Cover(const char* assertion)
    {
        if (covered)
            return;
        required += page_bytes;
        TopUp(assertion);
        covered = true;
    }
    // Done with the page at the read address: the next page of its block is
    // asked for; at the end of a block the stream has delivered exactly what
    // the pass asked for.
    void Advance(const char* assertion)
    {
        const bool last_of_block = (first_page + pages_streamed + 1) % pages_per_block == 0;
        covered = false;
        if (!last_of_block)
            Cover(assertion);
        read_address += page_bytes;
        ++pages_streamed;
        if (last_of_block && fill != required)
            engine.Raise(32, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
    // Streams through the pages before `target` without using them.
    void SkipTo(uint64_t target)
    {
        while (pages_streamed < target) {
            Cover(kDrainTopUp);
            hw.VC_CopyBRAMBuffer(drain_page, page_bytes, ReadAddress(), true);
            Advance(kDrainTopUp);
        }
    }
};

int StdNand::VC_Seek(uint64_t position, uint64_t& fill, uint64_t& required, int&, uint64_t& read_address)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    hw.SD_MassStorageWaitDone();
    uint32_t state = 0;
    uint64_t at = 0;
    m_flashapi_p->MassStorageCtrl(1, &state, &at, 0);
    if (state != 1) {
        Raise(552, __LINE__, nullptr);
        return 1;
    }
    if (at != position) {
        kern::dbg_printf("StdNand::PV_VC: runnning Seek\n");
        state = 1;
        at = position;
        if (m_flashapi_p->MassStorageCtrl(3, &state, &at, 0) == 0) {
            Raise(689, __LINE__, nullptr);
            return 1;
        }
    }
    // The stream's first units are in the half the engine is filling.
    fill = kPreloadBytes;
    required = 0;
    read_address = 0;
    if (hw.VC_MassStorageGetCurrentBRAMBuffer() == 1) {
        fill += kPreloadBytes;
        required += kPreloadBytes;
        read_address += kPreloadBytes;
    }
    hw.SD_MassStorageWaitDone();
    hw.VC_MassStorageSetAddrWrapMode(1);
    hw.VC_MassStorageSetBRAMAddr(static_cast<uint32_t>(fill));
    return 1;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, uint32_t block, uint32_t page)
{
    pseudo = ImagePageInfo{};
    pseudo.beg_data_p = AllocHostBuffer(m_PageBytes);
    if (!pseudo.beg_data_p) {
        Raise(32, __LINE__, "assert failed: impi.beg_data_p != NULL");
        return 1;
    }
    std::memset(pseudo.beg_data_p, kPseudoFill, m_PageBytes);
    pseudo.end_data_p = pseudo.beg_data_p + m_PageBytes - 1;
    const uint64_t offset = (uint64_t{block} * m_PagesPerBlock + page) * m_PageBytes;
    pseudo.img_offset_lo = static_cast<uint32_t>(offset);
    pseudo.img_offset_hi = static_cast<uint32_t>(offset >> 32);
    pseudo.first_blk = block;
    pseudo.num_blks = 1;
    pseudo.aux_flag_a = 0;
    pseudo.aux_flag_b = 1;
    pseudo.aux_count_a = 1;
    pseudo.aux_count_b = 1;
    pseudo.aux_flag_c = 0;
    pseudo.data_kind = IMG_KIND_BUFFER;
    pseudo.img_offset_64 = offset;
    kern::dbg_printf("blk_idx = #%d page_idx = #%d i = 0x%X\n", static_cast<int>(block), static_cast<int>(page),
                     static_cast<unsigned>(offset));
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo)
{
    uint8_t* p = pseudo.beg_data_p;
    if (!p)
        return;
    uint32_t leading = 0, trailing = 0;
    while (leading < m_PageBytes && p[leading] == kPseudoFill)
        ++leading;
    while (trailing < m_PageBytes && p[m_PageBytes - 1 - trailing] == kPseudoFill)
        ++trailing;
    // The buffer goes back first: the refusal does not return.
    FreeHostBuffer(pseudo.beg_data_p);
    pseudo.end_data_p = nullptr;
    if (leading >= kPseudoRunLimit || trailing >= kPseudoRunLimit)
        Raise(552, __LINE__, "VC not compatible with this BBM\n");
}

int StdNand::PV_VC(ImagePageInfo& window, DEV_OP_E op)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    VcPass pass{};
    pass.op = op;
    switch (op) {
    case PROGRAM:
        pass.fail_code = kResultProgramFailed;
        pass.name = "Program";
        break;
    case VERIFY:
        pass.fail_code = kResultVerifyFailed;
        pass.name = "Verify ";
        break;
    case BLANKCHECK:
        pass.fail_code = kResultVerifyFailed;
        pass.name = "Blank  ";
        break;
    default:
        Raise(32, __LINE__, nullptr);
        return kResultVerifyFailed;
    }
    BlockLoopSpec spec;
    spec.first = window.first_blk;
    spec.end = RangeEnd(window, ReadBackOperation() ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
    spec.order = BlockLoopSpec::AbortFirst;
    spec.fail_code = kStepFailed; // the step's own result is kept in `pass`
    const uint64_t window_end = uint64_t{window.first_blk} + window.num_blks;
    kern::dbg_printf("StdNand::PV_VC runs blk %d to %d (paging end block is %d)\n", static_cast<int>(spec.first),
                     static_cast<int>(spec.end) - 1, static_cast<int>(window_end) - 1);
    pass.window_offset = uint64_t{window.img_offset_hi} << 32 | window.img_offset_lo;
    const uint64_t start = window.img_offset_64 != ~uint64_t{0} ? window.img_offset_64 : pass.window_offset;
    pass.full_stream = start != m_VCStreamPos;

    HostBuffer drain_page(*this, m_PageBytes);
    if (!drain_page) {
        Raise(553, __LINE__, "No Enough Memory!");
        return pass.fail_code;
    }
    MachinePassGuard guard(hw);
    VcStream stream{*this, hw, m_PageBytes, m_PagesPerBlock, pass.window_offset / m_PageBytes, drain_page.get()};
    int unused = 0;
    VC_Seek(start, stream.fill, stream.required, unused, stream.read_address);

    int result = ResetBeforePass(kResultProgramFailed);
    CeLow();
    if (spec.first < spec.end)
        kern::dbg_printf("StdNand::%s_VC() blk %d to %d\n", pass.name, static_cast<int>(spec.first),
                         static_cast<int>(spec.end) - 1);
    hw.SM_Clear();

    if (result == 0) {
        result = BlockLoop(
            spec,
            [&](uint32_t block) {
                if (op != PROGRAM) {
                    (void)hw.m_DutDataReg_p[0].read();
                    SetVerifyBudgets(block);
                }
                pass.excluded = op != PROGRAM && QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWords : 0;
                return kHintGoOn;
            },
            [&](uint32_t block, const uint32_t* blocks, const uint32_t*) {
                pass.step_result = VcBlock(window, pass, stream, block, blocks);
                return pass.step_result;
            });
        if (result == kStepFailed)
            result = pass.step_result;
    }
    // The first pass after power-up streams the whole window, whatever it
    // programmed (into a page of the engine's own, never the host's window).
    // Never past the window's own bytes: its sectors need not be whole blocks
    // (the OTP pages are a page each), and the host streams no more.
    const uint64_t range_end = window_end * m_PagesPerBlock * m_PageBytes;
    uint64_t window_pages = range_end > pass.window_offset ? (range_end - pass.window_offset) / m_PageBytes : 0;
    if (window.beg_data_p && window.end_data_p >= window.beg_data_p)
        window_pages = std::min<uint64_t>(
            window_pages, static_cast<uint64_t>(window.end_data_p - window.beg_data_p + 1) / m_PageBytes);
    if (pass.full_stream && stream.pages_streamed < window_pages) {
        kern::dbg_printf("StdNand::%s_VC() blk %d to %d - Calc CRC\n", pass.name,
                         static_cast<int>((stream.first_page + stream.pages_streamed) / m_PagesPerBlock),
                         static_cast<int>(window_end) - 1);
        stream.SkipTo(window_pages);
    }

    hw.SD_MassStorageWaitDone();
    hw.VC_MassStorageSetAddrWrapMode(0);
    hw.SD_MassStorageSetNumPages(16);
    hw.SM_ResetSwitchMask();
    m_VCStreamPos = start;
    if (stream.units_loaded) {
        uint32_t state = 1;
        uint64_t reached = start + kUnitBytes * stream.units_loaded;
        m_flashapi_p->MassStorageCtrl(2, &state, &reached, 0);
    }
    // A failure refused in full-stream mode does not stop the stream, but
    // the pass has failed.
    if (result == 0 && pass.refused)
        result = pass.fail_code;
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = kResultProgramFailed;
    return result;
}

// One die of one block: every page from its own place in the stream.
int StdNand::VcBlock(ImagePageInfo& window, VcPass& pass, VcStream& stream, uint32_t block,
                     const uint32_t blocks[kSockets])
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    (void)hw.m_DutDataReg_p[0].read();
    hw.SM_SetSwitchMask(kBramMux, kStreamData);
    CompareMaskReg().write(m_BBMarkCompMask);
    const bool program = pass.op == PROGRAM;
    const uint32_t polls = Parms().prog_timeout;
    bool buffer_b = false;
    bool running = false;
    uint32_t running_page = 0;
    int result = 0;
    for (uint32_t page = 0; page < m_PagesPerBlock && result == 0; ++page) {
        const uint32_t words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
        if (words != m_PageWords) {
            Raise(553, __LINE__, "VC des not support  partial page yet\n");
            return pass.fail_code;
        }
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[kSockets] = {};
        m_bb_mgr_p->PageDataGet(block, page, mode, data, window);
        // The page's place in the window, and so in the stream.
        const uint64_t offset = (uint64_t{block} * m_PagesPerBlock + page) * m_PageBytes;
        const uint64_t in_window = offset - pass.window_offset;
        const bool in_order = offset >= pass.window_offset && in_window % m_PageBytes == 0 &&
                              in_window / m_PageBytes >= stream.pages_streamed;
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
            const uintptr_t natural = reinterpret_cast<uintptr_t>(window.beg_data_p) + in_window;
            if (!in_order || reinterpret_cast<uintptr_t>(data[0]) != natural) {
                kern::dbg_printf("This special BBM might can't run with VC\n");
                Raise(553, __LINE__, "buf_p != data_pp[0]");
                return pass.fail_code;
            }
        } else if (mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
            if (!in_order) {
                Raise(553, __LINE__, "buf_p != data_pp[0]");
                return pass.fail_code;
            }
            ImagePageInfo pseudo;
            CreatePseudoImagePageInfo(pseudo, block, page);
            {
                // The pseudo page goes back to the host also when the scheme
                // raises while it builds its page.
                struct PseudoRelease {
                    StdNand& engine;
                    ImagePageInfo& window;
                    ~PseudoRelease() { engine.FreeHostBuffer(window.beg_data_p); }
                } release{*this, pseudo};
                BadBlockMgr::DATA_MODE_E again = mode;
                uint8_t* unused[kSockets] = {};
                m_bb_mgr_p->PageDataGet(block, page, again, unused, pseudo);
                DestroyPseudoImagePageInfo(pseudo);
            }
        } else {
            Raise(553, __LINE__, nullptr);
            return pass.fail_code;
        }
        stream.SkipTo(in_window / m_PageBytes);
        stream.Cover(kPassTopUp);

        uint32_t addr[5];
        GenerateDevAddr(blocks, page, addr);
        hw.SM_SetNandAddr(addr, buffer_b);
        if (running) {
            running = false;
            VcCollect(pass, block, running_page, false);
        }
        hw.SD_MassStorageWaitDone();
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
            hw.VC_StartOp(pass.op, words - pass.excluded, stream.ReadAddress(), true, pass.full_stream, buffer_b);
            running = true;
            running_page = page;
        } else {
            hw.SM_ResetSwitchMask();
            if (program) {
                if (BlkAddSet(0x80, false, block, blocks, page, polls, false) == 0) {
                    PageProgramSet(data, words);
                    Command(0x10);
                    Spin(10);
                    BusyWait(static_cast<int>(polls), PROGRAM, DeviceAddrCompute(block, page), true);
                    // The machine never saw this page: its status comes from
                    // the devices.
                    VcReport(pass, block, page, CpuProgramStatus(), false);
                }
            } else if (!LoadPageForRead(block, blocks, page, true)) {
                result = 2;
            } else {
                result = PageVerifySet(block, page, data, words - pass.excluded);
            }
            hw.SM_SetSwitchMask(kBramMux, kStreamData);
        }
        if (pass.stop)
            result = pass.stop;
        if (result == 0)
            stream.Advance(kPassTopUp);
        buffer_b = !buffer_b;
    }
    if (running) {
        if (result == 0)
            VcCollect(pass, block, running_page, true);
        else
            hw.SM_VerData_GetResult(); // let the page finish before the CPU takes the bus
        if (pass.stop)
            result = pass.stop;
    }
    hw.SM_ResetSwitchMask();
    return result;
}

// The result of the page the machine ran, evaluated and reported with the
// pass's operation.
void StdNand::VcCollect(VcPass& pass, uint32_t block, uint32_t page, bool last)
{
    uint16_t failing = m_NandAPI_p->SM_VerData_GetResult();
    if (failing && pass.op != PROGRAM)
        failing = ProcessVerifyBitFail(block, page, failing, nullptr);
    VcReport(pass, block, page, failing, last);
}

// Reported with the pass's own operation, to the host directly.
void StdNand::VcReport(VcPass& pass, uint32_t block, uint32_t page, uint16_t failing, bool last)
{
    if (!failing)
        return;
    if (last)
        kern::dbg_printf("Final Prog/Verify fail @ blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    else
        kern::dbg_printf("Prog/Verify fail @ blk %d, page %d\n", static_cast<int>(block), static_cast<int>(page));
    if (m_flashapi_p->MisCompareReport(pass.op, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, page),
                                       0))
        return;
    // Refused: in full-stream mode the stream runs on to its end.
    if (pass.full_stream)
        pass.refused = true;
    else
        pass.stop = pass.fail_code;
}
