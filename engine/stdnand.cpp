// StdNand: construction and destruction, the failure-report path, socket
// enable routines and the small routines the operations share.
#include "engine/stdnand.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "include/Kernel.h"

namespace {

const char kSrcFile[] = "..\\stdnand";

// The adapter catalogue. Listed adapters drive the control pins through
// FPGA register 4 and select each socket's chip enable there.
constexpr uint32_t kListedAdapters[26] = {
    0x0301, 0x0302, 0x0303, 0x0304, 0x0305, 0x0306, 0x0307, 0x0308, 0x0309, 0x030A, 0x030B, 0x030C, 0x030D,
    0x0380, 0x0381, 0x0382, 0x0383, 0x0384, 0x0385, 0x0386, 0x0387, 0x0388, 0x0389, 0x038A, 0x038B, 0x038C,
};
// Adapters on which programmer pin 179 is not driven at power-up.
constexpr uint32_t kAdaptersWithoutPin179[2] = {0x0390, 0x0391};

// The obsolete form's fixed pins on listed adapters.
constexpr PIN_NAME_E kListedALE{165}, kListedCLE{164}, kListedSE{169}, kListedWE{166}, kListedOE{167};
constexpr PIN_NAME_E kPinA9{169};
constexpr PIN_NAME_E kDefaultCE{8};

} // namespace

bool StdNand::bDisable_VC = false;
uint32_t StdNand::g_LastFreeCheckBlock = 0;

bool StdNand::AdapterListed(uint32_t adapter_id)
{
    return std::find(std::begin(kListedAdapters), std::end(kListedAdapters), adapter_id) != std::end(kListedAdapters);
}

bool StdNand::AdapterWithoutPin179(uint32_t adapter_id)
{
    return std::find(std::begin(kAdaptersWithoutPin179), std::end(kAdaptersWithoutPin179), adapter_id) !=
           std::end(kAdaptersWithoutPin179);
}

// ---------------------------------------------------------------------------
// Construction

const char* StdNand::CtorRefusal(const DEVPARMS* parms, const StdNandParamsPins* nand, bool obsolete_form)
{
    const uint32_t adapter = parms ? parms->adapter_id : 0;
    if (obsolete_form)
        return AdapterListed(adapter) ? nullptr : "Obsolete ctor used; please use Parameterset with Pins";
    if (adapter == kAdapterK381 && nand && nand->pin_se != kPinA9)
        return "m_pinSE must be A9 on adapter K381";
    return nullptr;
}

const char* StdNand::CtorRefusal(const DEVPARMS* parms, const StdNandParams*)
{
    return CtorRefusal(parms, nullptr, true);
}

void StdNand::ReportRefusal(const char* text)
{
    // The host link may not exist yet; the frame then prints the error.
    LM_Phapi::ExceptionThrow(552, __LINE__, kSrcFile, text);
}

namespace {

// The obsolete record in the form with pins: only the chip enable is known.
StdNandParamsPins WithDefaultPins(const StdNandParams& p)
{
    StdNandParamsPins q{};
    q.dev_blocks = p.dev_blocks;
    q.img_blocks = p.img_blocks;
    q.pages_per_block = p.pages_per_block;
    q.blk_bad_max = p.blk_bad_max;
    q.main_words = p.main_words;
    q.spare_words = p.spare_words;
    q.ale_style = p.ale_style;
    q.read_timeout = p.read_timeout;
    q.reset_timeout = p.reset_timeout;
    q.pin_ce = kDefaultCE;
    q.bbm_param_name = p.bbm_param_name;
    q.sector_offset = p.sector_offset;
    q.fpga_wait_states = p.fpga_wait_states;
    return q;
}

} // namespace

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand, bool use8bit_mark)
    : FlashAlg64(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_FLASH_PAGED)
{
    StdNandParamsPins with_pins = WithDefaultPins(*nand);
    CtorCommon(&with_pins, use8bit_mark);
    if (m_bAdapterListed) {
        m_pinALE = kListedALE;
        m_pinCLE = kListedCLE;
        m_pinSE = kListedSE;
        m_pinWE = kListedWE;
        m_pinOE = kListedOE;
    } else {
        ReportRefusal(CtorRefusal(parms, nand));
    }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                 uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                 uint32_t dev_avail_max, bool use8bit_mark)
    : StdNand(parms, pins, sectors, nand, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
              use8bit_mark, nullptr, nullptr)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                 uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                 uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp)
    : StdNand(parms, pins, sectors, nand, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
              use8bit_mark, otp, nullptr)
{
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                 uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                 uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp, NandDieInfo* dies)
    : FlashAlg64(parms, pins, sectors, nullptr, nullptr, ALGO_TYPE_FLASH_PAGED)
{
    CtorWithRecords(parms, nand, otp, dies, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
                    use8bit_mark);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                 uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end,
                 uint64_t dev_avail_max, bool use8bit_mark)
    : FlashAlg64(parms, pins, nullptr, groups, parms64, type)
{
    CtorWithRecords(parms, nand, otp, dies, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
                    use8bit_mark);
}

void StdNand::CtorWithRecords(DEVPARMS* parms, StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies,
                              uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                              uint64_t die_img_end, uint64_t dev_avail_max, bool use8bit_mark)
{
    // The limits arrive as start, image start, area end, image end, device
    // maximum and are kept in member order.
    m_die_avail_start = die_avail_start;
    m_die_img_start = die_img_start;
    m_dev_avail_max = dev_avail_max;
    m_die_avail_end = die_avail_end;
    m_die_img_end = die_img_end;
    m_OTPInfo_p = otp;
    m_DieInfo_p = dies;
    CtorCommon(nand, use8bit_mark);
    if (const char* refusal = CtorRefusal(parms, nand, false))
        ReportRefusal(refusal);
}

void StdNand::CtorCommon(StdNandParamsPins* nand, bool use8bit_mark)
{
    m_AleStyle = nand->ale_style;
    m_DevBlocks = nand->dev_blocks;
    m_ImgBlocks = nand->img_blocks;
    m_BlkBadMax = nand->blk_bad_max;
    m_SectorIdxOffset = nand->sector_offset;
    m_PagesPerBlock = nand->pages_per_block;
    m_MainWords = nand->main_words;
    m_SpareWords = nand->spare_words;
    m_read_timeout = nand->read_timeout;
    m_reset_timeout = nand->reset_timeout;
    m_FpgaWaitStates = nand->fpga_wait_states;
    m_pinCE = nand->pin_ce;
    m_pinWE = nand->pin_we;
    m_pinOE = nand->pin_oe;
    m_pinALE = nand->pin_ale;
    m_pinCLE = nand->pin_cle;
    m_pinSE = nand->pin_se;
    m_BBMParamName = nand->bbm_param_name;
    m_DataWidth = m_devparms_p->data_width;
    m_VerifyLevel = 1;
    m_bUse8BitBadBlockMarking = use8bit_mark;
    CtorInit();

    const DEVPARMS& parms = Parms();
    if (parms.reserved1 & 0x8000) {
        m_BadBlkmarkOffset = parms.reserved1 & 0x7FFF;
        m_BBMarkCompMask = m_DataWidth == 8 ? 0xFF00 : 0x0000;
    } else if (m_DataWidth == 8) {
        m_BBMarkCompMask = 0xFF00;
        m_BadBlkmarkOffset = 5;
    } else {
        m_BBMarkCompMask = 0;
        m_BadBlkmarkOffset = m_bUse8BitBadBlockMarking ? 2 : 0;
    }
    m_BBMarkMask = m_BBMarkCompMask;
    m_bPreResetBeforeProgram = (parms.reserved3 & 0x1) != 0;
    m_bPreResetBeforeRead = (parms.reserved3 & 0x4) != 0;
    m_bAdapterListed = AdapterListed(parms.adapter_id);

    m_ErrBitsPerPage = 0;
    m_ErrBitsPerPageSF = 0;
    m_BBHandlingType = 0;
    m_ErrBitsPerChip = 0x0FFFFFFF;
    m_NewBadBlkCount_p = new int[kSockets]();
    m_NewBadBlkList_p = new unsigned long*[kSockets]();
    m_PageWords = m_MainWords + m_SpareWords;
    m_PageBytes = m_PageWords * BytesPerWord();
}

void StdNand::CtorInit()
{
    kern::dbg_printf("StdNand CtorInit\n");
    m_algo_type |= ALGO_TYPE_POOL_PLACED;
    m_BBHandlingType = 0;
    m_bFill00InitialBB = false;
    m_pPageFreeStatus = nullptr;
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    m_BBMarkStyle = 0;
    m_BadBlockDetection = 0;
    m_ChipEccState = 0xF0;
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand,
                            bool use8bit_mark)
{
    return CreateInPool<StdNand>(CtorRefusal(parms, nand), parms, pins, sectors, nand, use8bit_mark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                            uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark)
{
    return CreateInPool<StdNand>(CtorRefusal(parms, nand, false), parms, pins, sectors, nand, die_avail_start,
                                 die_img_start, die_avail_end, die_img_end, dev_avail_max, use8bit_mark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                            uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp)
{
    return CreateInPool<StdNand>(CtorRefusal(parms, nand, false), parms, pins, sectors, nand, die_avail_start,
                                 die_img_start, die_avail_end, die_img_end, dev_avail_max, use8bit_mark, otp);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                            uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                            uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp,
                            NandDieInfo* dies)
{
    return CreateInPool<StdNand>(CtorRefusal(parms, nand, false), parms, pins, sectors, nand, die_avail_start,
                                 die_img_start, die_avail_end, die_img_end, dev_avail_max, use8bit_mark, otp,
                                 dies);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                            uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                            uint64_t die_img_end, uint64_t dev_avail_max, bool use8bit_mark)
{
    return CreateInPool<StdNand>(CtorRefusal(parms, nand, false), parms, pins, groups, nand, otp, dies, parms64,
                                 type, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
                                 use8bit_mark);
}

StdNand::~StdNand()
{
    kern::dbg_printf("StdNand dtor\n");
    // The hardware object was placed in the pool before the scheme.
    if (m_NandAPI_p) {
        m_NandAPI_p->DeleteObj();
        m_NandAPI_p = nullptr;
    }
    if (m_bb_mgr_p) {
        m_bb_mgr_p->DeleteObj();
        m_bb_mgr_p = nullptr;
    }
    FreeHostBuffer(m_PrimaryBadBlockInfo_p);
    FreeHostBuffer(m_SecondaryBadBlockInfo_p);
    FreeHostBuffer(m_BBMarkPageBuf_p);
    delete[] m_NewBadBlkCount_p;
    m_NewBadBlkCount_p = nullptr;
    delete[] m_NewBadBlkList_p;
    m_NewBadBlkList_p = nullptr;
    // Left by a power-up without its power-down.
    delete[] m_InitialBadBlockInfo_p;
    m_InitialBadBlockInfo_p = nullptr;
    FreeHostBuffer(m_pPageFreeStatus);
    uint8_t* last_free = reinterpret_cast<uint8_t*>(m_pBlockLastFreeSpaceBgnPage);
    FreeHostBuffer(last_free);
    m_pBlockLastFreeSpaceBgnPage = nullptr;
    FreeHostBuffer(m_pPreProgFlags);
}

// ---------------------------------------------------------------------------
// Helpers

void StdNand::Raise(unsigned code, unsigned line, const char* message)
{
    if (m_flashapi_p)
        m_flashapi_p->ExceptionThrow(code, static_cast<uint16_t>(line), kSrcFile, message);
    else
        LM_Phapi::ExceptionThrow(code, static_cast<unsigned short>(line), kSrcFile, message);
}

void StdNand::RaiseF(unsigned code, unsigned line, const char* format, ...)
{
    char message[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Raise(code, line, message);
}

void StdNand::Post(const char* text)
{
    m_flashapi_p->EvtLogPost(text);
}

void StdNand::PostF(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Post(line);
}

uint32_t StdNand::Feature(const char* name, uint32_t fallback)
{
    uint32_t value = fallback;
    if (!m_flashapi_p->SFValueGet(name, &value))
        value = fallback;
    return value;
}

void StdNand::Spin(uint32_t turns)
{
    // A counter the compiler must keep: the loop's turns are the delay.
    volatile uint32_t counter = 0;
    while (counter < turns)
        counter = counter + 1;
}

void StdNand::CompareSet(uint16_t value, uint16_t mask)
{
    m_NandAPI_p->m_CompareReg_p.write(value);
    CompareMaskReg().write(mask);
}

void StdNand::CeLow()
{
    m_NandAPI_p->PinSet(m_pinCE, PIN_LEVEL_LOW);
}

void StdNand::CeHigh()
{
    m_NandAPI_p->PinSet(m_pinCE, PIN_LEVEL_HIGH);
}

void StdNand::CePulse()
{
    CeHigh();
    CeLow();
}

uint8_t* StdNand::AllocHostBuffer(uint32_t bytes)
{
    return static_cast<uint8_t*>(m_flashapi_p->MemAlloc(bytes));
}

void StdNand::FreeHostBuffer(uint8_t*& p)
{
    if (p && m_flashapi_p)
        m_flashapi_p->MemFree(p);
    p = nullptr;
}

uint16_t StdNand::WordAt(const uint8_t* data, uint32_t w) const
{
    if (m_DataWidth == 16)
        return static_cast<uint16_t>(data[2 * w] << 8 | data[2 * w + 1]);
    return data[w];
}

void StdNand::AddressCycles(const uint32_t blocks[kSockets], uint32_t page, uint32_t column, bool rowOnly)
{
    if (m_AleStyle > 7)
        return;
    // Styles 0 and 1 have one column cycle; the cycle count includes the
    // column cycles whether they are sent or not.
    static constexpr uint32_t kCycles[8] = {3, 4, 4, 5, 4, 5, 5, 5};
    const uint32_t columns = m_AleStyle <= 1 ? 1 : 2;
    const uint32_t cycles = kCycles[m_AleStyle];
    uint32_t rows[kSockets];
    for (int s = 0; s < kSockets; ++s)
        rows[s] = blocks[s] * m_PagesPerBlock + (page & 0xFFFF);
    for (uint32_t c = rowOnly ? columns : 0; c < cycles; ++c) {
        uint16_t bytes[kSockets];
        for (int s = 0; s < kSockets; ++s)
            bytes[s] = c < columns ? static_cast<uint16_t>((column >> (8 * c)) & 0xFF)
                                   : static_cast<uint16_t>((rows[s] >> (8 * (c - columns))) & 0xFF);
        m_NandAPI_p->AddrWriteSet(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
}

void StdNand::DataWriteSet(const uint16_t values[kSockets])
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    for (int s = 0; s < kSockets; ++s)
        hw.m_AddrReg_p[s].write(values[s]);
    const uint16_t saved = hw.m_AddrCycleReg_p.read();
    hw.m_AddrCycleReg_p.write(0xFFFF);
    hw.m_GangSktBase_p.write(0);
    hw.m_AddrCycleReg_p.write(saved);
    for (int s = 0; s < kSockets; ++s)
        hw.m_AddrReg_p[s].write(0);
}

// ---------------------------------------------------------------------------
// Failure reports and socket states

uint8_t StdNand::MisCompare(DEV_OP_E op, uint8_t socket_mask, uint32_t address, uint16_t data)
{
    uint8_t answer = 0;
    if (socket_mask) {
        LM_Phapi::SocketFailStatusSet(op, socket_mask, address);
        answer = m_flashapi_p->MisCompareReport(op, socket_mask, address, data);
    }
    // With sockets switched off for the page the job goes on for the others.
    if (m_DisabledDutMask)
        answer = 1;
    return answer;
}

bool StdNand::SetDutsState(uint32_t mask)
{
    if (Parms().reserved3 & 0x20)
        m_NandAPI_p->m_AddrCycleReg_p.write(0xFF);
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int i = 0; i < kSockets; ++i) {
        const uint32_t bit = 1u << i;
        const int socket = kSockets - i;
        if (!(mask & bit) && (active & bit)) {
            m_flashapi_p->SocketStateSet(socket, 4);
            m_DisabledDutMask |= bit;
            if (m_bAdapterListed)
                CePulse();
        } else if ((mask & bit) && !(active & bit) && (m_DisabledDutMask & bit)) {
            m_flashapi_p->SocketStateSet(socket, 1);
            m_DisabledDutMask &= ~bit;
            if (m_bAdapterListed)
                CeLow();
        }
    }
    return ::ActiveDUTMaskGet() != 0;
}

void StdNand::DisableAllDutsExcept(int keep, bool saved[kSockets])
{
    for (int i = 0; i < kSockets; ++i) {
        saved[i] = false;
        if (i == keep)
            continue;
        const int socket = kSockets - i;
        if (m_flashapi_p->SocketStateGet(socket) == 1) {
            m_flashapi_p->SocketStateSet(socket, 4);
            saved[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int keep, const bool saved[kSockets])
{
    for (int i = 0; i < kSockets; ++i)
        if (i != keep && saved[i])
            m_flashapi_p->SocketStateSet(kSockets - i, 1);
}

// ---------------------------------------------------------------------------
// Host queries and operations without a device pass

uint32_t StdNand::AlgoTypeGet()
{
    return m_algo_type & kAlgoTypeMask;
}

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out)
        *out = nullptr;
    if (query == ALG_SUPPORT_IMAGE_PAGING)
        return true;
    if (query == ALG_SUPPORT_VELOCAST) {
        if (!m_NandAPI_p) {
            Raise(552, __LINE__, nullptr);
            return false;
        }
        return !bDisable_VC && m_NandAPI_p->IsVCSupported();
    }
    return false;
}

int StdNand::Protect()
{
    SwitchToDie(0);
    return kResultOk;
}

int StdNand::VerifySecProt()
{
    SwitchToDie(0);
    return kResultOk;
}

int StdNand::ReadSecProt()
{
    SwitchToDie(0);
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Small routines of the data operations

int StdNand::QueryExpOnChipECCState(int block)
{
    int state = m_bb_mgr_p->QueryExpOnChipECCState(block);
    if (m_bHardwareECC)
        state |= 0x0F;
    return state;
}

bool StdNand::CheckDieExist(uint32_t die, const uint32_t dies[kSockets])
{
    if (NumDies() <= 1 || !dies)
        return true;
    for (int s = 0; s < kSockets; ++s)
        if (dies[s] == die)
            return true;
    return false;
}

bool StdNand::SkipPageAsFree(uint32_t block, uint32_t page)
{
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return false;
    if (block >= m_ImgBlocks || page >= m_PagesPerBlock)
        return false;
    if (m_bSkipFreePages) {
        const uint32_t bit = block * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
    }
    return page >= m_pBlockLastFreeSpaceBgnPage[block];
}

int StdNand::CheckPageFree(const uint8_t* data, uint32_t block, uint32_t page, uint32_t words)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || !data)
        return 1;
    if (block >= m_ImgBlocks || page >= m_PagesPerBlock)
        return 1;
    // The byte count is kept in 16 bits, as the free-page rule counts it.
    const uint32_t bytes = (words * BytesPerWord()) & 0xFFFF;
    for (uint32_t i = 0; i < bytes; ++i)
        if (data[i] != 0xFF)
            return 1;
    const uint32_t bit = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit / 8] = static_cast<uint8_t>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
    return 1;
}

void StdNand::PageProgramGang(const uint8_t* data, uint32_t words)
{
    if (m_DataWidth == 8) {
        m_NandAPI_p->DataWriteBuff8(data, words);
        return;
    }
    // 16-bit words are assembled from the buffer high byte first, so the
    // image's byte order holds on any host.
    uint16_t chunk[64];
    for (uint32_t w = 0; w < words;) {
        const uint32_t n = std::min<uint32_t>(words - w, 64);
        for (uint32_t k = 0; k < n; ++k)
            chunk[k] = WordAt(data, w + k);
        m_NandAPI_p->DataWriteBuff16(chunk, n);
        w += n;
    }
}

void StdNand::PageProgramSet(uint8_t* const data[kSockets], uint32_t words)
{
    const uint16_t erased = m_DataWidth == 16 ? 0xFFFF : 0xFF;
    for (uint32_t w = 0; w < words; ++w) {
        uint16_t values[kSockets];
        for (int s = 0; s < kSockets; ++s)
            values[s] = data[s] ? WordAt(data[s], w) : erased;
        DataWriteSet(values);
    }
}
