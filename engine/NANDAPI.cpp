/*
 * Drives NAND devices in four sockets through memory-mapped FPGA registers, in three ways: bus
 * cycles made by the CPU, a page state machine fed from on-chip buffers, and a mass-storage engine
 * that fills the page RAM on Velocast FPGAs. Initialize comes first, because it binds the register
 * handles and reads the FPGA version on which later methods branch. SM_InitNandParameters and
 * InitPins then work out the masks that SM_SetSwitchMask writes to the state machine. A transfer
 * is started by one call and its outcome collected by another, as a mask of failing sockets.
 * Errors go to the host, and the code still returns after reporting them.
 */
#include "engine/NANDAPI.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {

const char kSrcFile[] = "..\\NANDAPI";

// Fixed addresses of the controller and the mass-storage engine.
constexpr uint32_t kTimerCounter = 0xFA20099C;
// These are absolute addresses, unlike the offsets below, which Initialize adds to the base of
// page D.
constexpr uint32_t kMSCtrl = 0xFA800218;
constexpr uint32_t kMSRegs[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                                 0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};

// Offsets from page D (the 64 KB page holding FPGA register 4).
constexpr uint32_t kSmCtrl = 0x80, kSmCount = 0x84, kSmStartAddr = 0x88, kSmCompQ = 0x8C;
constexpr uint32_t kSmDataMask = 0x90, kSmSwitchMask = 0x94, kSmPinMode = 0x98, kSmPinSel = 0xA0;
constexpr uint32_t kSmBitErr = 0xA4, kExtPin = 0xA8, kSmBusyWait = 0xAC, kSmBramAddr = 0xB0;
constexpr uint32_t kMsBramAddr = 0x250;
constexpr uint32_t kBramA = 0x10000, kAddrBuf = 0x12000, kBramB = 0x14000, kErrRecords = 0x16000;
// The two Velocast halves lie 0x2400 bytes apart, the same distance that SM_InitNandParameters
// stores in m_PageRamHalf for 8-bit parts; Initialize checks it against VC_PAGE_RAM_SIZE.
constexpr uint32_t kVcBramA = 0x18000, kVcBramB = 0x1A400;

constexpr uint32_t kSmBusy = 0x1, kSmReset = 0x10000, kSmDataInputSel = 0x20000;
// Setting one of these bits in the control register starts a transfer with whatever the other
// registers hold at that moment.
constexpr uint32_t kSmStartProgram = 0x100, kSmStartCompare = 0x200, kSmStartCompare2 = 0x400;
constexpr uint32_t kSmInterleavedVerify = 0x20; // configuration register

// Mass-storage control/status register bits.
constexpr uint32_t kMsBusy = 1u << 10, kMsBufferSel = 1u << 14, kMsTrigger = 1u << 17, kMsWrap = 1u << 23;
constexpr uint32_t kMsUnits = 0x3Fu << 24;
// The byte-count registers of a Velocast transfer (0xFA800228, 0xFA800240).
constexpr int kMsByteCount1 = 1, kMsByteCount2 = 5;
constexpr uint32_t kVcPageRamCpu = 0xFA824000;

// Self-test values of the register test; they advance by one on every pass
// and keep their values from one call to the next.
uint16_t g_RegTestTable[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                               0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

} // namespace

// Maps pins 0xA0 to 0xBF to bits 0 to 31, so pin 0xA5 gives 0x20. A pin outside that range gives
// 0, which InitPins takes to mean an unsupported pin.
uint32_t GetAdxRegValue(PIN_NAME_E pin)
{
    const uint32_t p = static_cast<uint32_t>(pin);
    return (p >= 0xA0 && p <= 0xBF) ? (1u << (p - 0xA0)) : 0u;
}

// The object is built in place in a buffer from AlignedBufGet, so it must be released with
// DeleteObj and not with delete. The result is null when no buffer is available.
NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    void* place = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    if (!place)
        return nullptr;
    return new (place) NANDHardwareAPI();
}

// The destructor is called by hand because the memory did not come from operator new. It must run
// before the buffer is given back, as it still uses the members to restore the hardware.
void NANDHardwareAPI::DeleteObj()
{
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// Restoring the hardware can report an error to the host. Destructors are noexcept by default, so
// without noexcept(false) an exception leaving this path would end the program.
NANDHardwareAPI::~NANDHardwareAPI() noexcept(false)
{
    RestoreHWDefaults();
}

void NANDHardwareAPI::ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* message)
{
    m_flashapi_p->ExceptionThrow(code, line, file, message);
}

void NANDHardwareAPI::PostLine(const char* text)
{
    m_flashapi_p->EvtLogPost(text);
}

// Returns 0 on success and 1 on failure. The host pointer is stored before it is tested, so after
// a call with a null host RestoreHWDefaults finds no host and touches no register.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool adapter_listed)
{
    char text[160];
    m_bAdapterListed = adapter_listed;
    m_flashapi_p = api;
    if (!api)
        return 1;

    m_SingleSktBase_p = Reg16(api->SingleSktBaseAddrGet());
    m_GangSktBase_p = Reg16(api->GangSktBaseAddrGet());
    m_CompareReg_p = Reg16(api->AuxRegPtrGet());
    m_CtrlReg_p = Reg32(api->FPGARegPtrGet(4));
    for (int s = 0; s < 4; ++s)
        m_AddrReg_p[s] = Reg16(api->FPGARegPtrGet(s));
    for (int s = 0; s < 4; ++s)
        m_DutDataReg_p[s] = Reg16(api->FPGARegPtrGet(13 + s));
    m_AddrCycleReg_p = Reg16(api->FPGARegPtrGet(7));
    m_NandModeReg_p = Reg16(api->FPGARegPtrGet(26));
    m_PinRouteReg_p = Reg16(api->FPGARegPtrGet(21));
    m_Reg8_p = Reg32(api->FPGARegPtrGet(8));
    m_Reg9_p = Reg16(api->FPGARegPtrGet(9));
    m_DUTStatusReg_p = Reg16(api->FPGARegPtrGet(5));

    // The state machine registers and buffers share the 64 KB page of register 4, so their base is
    // that register's address with the low 16 bits cleared.
    const uint32_t d = m_CtrlReg_p.address() & 0xFFFF0000u;
    m_ExtPinReg_p = Reg32(d + kExtPin);
    m_FPGA_BRAM_p = Reg32(d + kBramA);
    m_FPGA_AddrBuf_p = Reg32(d + kAddrBuf);
    m_FPGA_BRAM3_p = Reg32(d + kBramB);
    m_SM_CTRL_REG = Reg32(d + kSmCtrl);
    m_SM_COUNT_REG = Reg32(d + kSmCount);
    m_SM_START_ADDR_REG = Reg32(d + kSmStartAddr);
    m_SM_DATA_MASK_REG = Reg32(d + kSmDataMask);
    m_SM_SWITCH_MASK_REG = Reg32(d + kSmSwitchMask);
    m_SM_PIN_MODE_REG = Reg32(d + kSmPinMode);
    m_SM_PIN_SEL_REG = Reg32(d + kSmPinSel);
    m_SM_COMP_Q_REG = Reg32(d + kSmCompQ);
    m_SM_BITERR_REG = Reg32(d + kSmBitErr);
    // A null handle stands for an FPGA without error records. It is replaced further down for
    // 0xF116 and 0xF117, and the later code tests the handle rather than the version.
    m_ErrBRecord_p = Reg32();
    m_SM_BUSYWAIT_REG = Reg32(d + kSmBusyWait);
    m_MS_CTRL_REG = Reg32(kMSCtrl);
    for (int i = 0; i < 8; ++i)
        m_MS_Reg_p[i] = Reg32(kMSRegs[i]);
    m_MS_BRAM_ADDR_REG = Reg32(d + kMsBramAddr);
    m_SM_BRAM_ADDR_REG = Reg32(d + kSmBramAddr);

    // The low 16 bits are the version and the top 8 the revision: 0x0200F117 reads as version
    // 0xF117, revision 2.
    const uint32_t version_word = Reg32(api->FPGARegPtrGet(12)).read();
    m_FPGAVersion = static_cast<uint16_t>(version_word);
    m_FPGARevision = static_cast<uint8_t>(version_word >> 24);
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, m_FPGARevision);
    kern::dbg_printf("%s", text);
    PostLine(text);

    const uint16_t v = m_FPGAVersion;
    if ((v & 0xF000) == 0) {
        if (v < 8) {
            std::snprintf(text, sizeof text,
                          "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
            PostLine(text);
            api->ExceptionThrow(553, __LINE__, kSrcFile, "wrong FPGA version");
            return 1; // not reached: the host ends the operation
        }
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", v);
        PostLine(text);
    } else if (v == 0xF019) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", v);
        PostLine(text);
    } else if (v == 0xF110 || v == 0xF111 || v == 0xF116) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", v, m_FPGARevision);
        PostLine(text);
        m_bSpeedUp = true;
        // Versions 0xF110 and 0xF111 need revision 3 or higher, while 0xF116 is accepted at any
        // revision. The speed-up flag is dropped before the error, so that a later restore leaves
        // the state machine alone.
        if (m_FPGARevision < 3 && v != 0xF116) {
            m_bSpeedUp = false;
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_FPGARevision);
            kern::dbg_printf("%s\n", text);
            ExcErrorMsg(32, __LINE__, kSrcFile, text);
            return 1;
        }
        if (v == 0xF116)
            m_ErrBRecord_p = Reg32(d + kErrRecords);
    } else if (v == 0xF112 || v == 0xF117) {
        // The revision moves to its own member and m_FPGARevision becomes 0, so the tests for
        // revision 4 or higher elsewhere are false on these FPGAs. Code that needs to tell them
        // apart uses m_VCRevision or IsVelocastFPGA.
        m_VCRevision = m_FPGARevision;
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using Nand-VC FPGA (0x%X; revision %d)\n", v, m_VCRevision);
        PostLine(text);
        m_bSpeedUp = true;
        if (m_VCRevision < 2 && v != 0xF117) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_VCRevision);
            ExcErrorMsg(32, __LINE__, kSrcFile, text);
            return 1;
        }
        if (v == 0xF117)
            m_ErrBRecord_p = Reg32(d + kErrRecords);
        // The Velocast page RAM replaces the two buffers set above. Its halves must adjoin,
        // because the memory test and the wrapping addresses treat them as one RAM that starts at
        // the first half.
        m_FPGA_BRAM_p = Reg32(d + kVcBramA);
        m_FPGA_BRAM3_p = Reg32(d + kVcBramB);
        if (m_FPGA_BRAM3_p.address() - m_FPGA_BRAM_p.address() != VC_PAGE_RAM_SIZE / 2) {
            ExcErrorMsg(32, __LINE__, kSrcFile,
                        "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == VC_PAGE_RAM_SIZE/2");
            return 1;
        }
    }
    // Any other version with bits 12-15 set is a standard FPGA, silently.

    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    LM_Phapi::SetFPGAAccessWS(-1);

    // The test uses the state machine's buffers, so a standard FPGA skips it. It runs after the
    // buffer handles have taken their final values, since it writes through them.
    if (m_bSpeedUp)
        FPGARegisterTest();

    // Starting from 0 means that error counting stays off if the host leaves the variable
    // untouched.
    uint32_t value = 0;
    api->SFValueGet("Error bits allowed per sector", &value);
    m_ErrBitsAllowedPerSector = static_cast<uint8_t>(value);
    // A limit per sector can be applied only where the FPGA records the position of the errors.
    // The limit is cleared before the error is raised, so the object is not left with a setting it
    // cannot honour.
    if (m_ErrBitsAllowedPerSector != 0 && m_ErrBRecord_p.is_null()) {
        m_ErrBitsAllowedPerSector = 0;
        api->ExceptionThrow(553, __LINE__, kSrcFile,
                            "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
        return 1;
    }
    if (m_ErrBitsAllowedPerSector)
        kern::dbg_printf("ErrBitsAllowedPerSector = #%d \n", m_ErrBitsAllowedPerSector);
    else
        kern::dbg_printf("Error Bits Checking for Sector Disabled\n");

    value = 0;
    api->SFValueGet("sector structure for error bits", &value);
    m_ErrBitsSectorStructure = static_cast<uint8_t>(value);
    if (m_ErrBitsAllowedPerSector) {
        // The accepted values 0 to 3 are the ones GetBitErrStatus can turn into a sector number; a
        // new layout has to be added in both switches. With the limit at 0 the value is not
        // examined.
        switch (value) {
        case 0:
            kern::dbg_printf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
            break;
        case 1:
            kern::dbg_printf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
            break;
        case 2:
            kern::dbg_printf("Sector Structre for Error Bits: AutoSize (continuous from main area to spare area)\n");
            break;
        case 3:
            kern::dbg_printf("Sector Structre for Error Bits:  AutoSize (512B of main area + num of spare area)\n");
            break;
        default:
            api->ExceptionThrow(553, __LINE__, kSrcFile,
                                "!Not supported option of 'sector structure for error bits' !\n");
            return 1;
        }
    }
    return 0;
}

// Packs the device's traits into one configuration word: address bytes in bits 0 to 2, the
// two-byte read command in bit 4, the width in bits 8 to 10 and wait states in bits 12 to 14. Five
// address bytes, a two-byte read, 8-bit data and two wait states give 0x2315.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms)
{
    m_DataMask = 0;
    uint32_t config = parms->NumAddrBytes & 7;
    if (parms->TwoByteReadCmd)
        config |= 0x10;
    m_DataWidth = static_cast<uint8_t>(parms->DataWidth);
    // The offsets of the second buffer are counted in device elements, not bytes: below revision 4
    // it starts 0x1000 bytes into the RAM, which is 0x800 elements of 16 bits. The Velocast half
    // is likewise 0x2400 or 0x1200.
    if (parms->DataWidth == 8) {
        m_DataMask = 0xFF;
        config |= 0x300;
        m_Buf2Start = m_FPGARevision >= 4 ? 0x4000 : 0x1000;
        m_PageRamHalf = 0x2400;
    } else if (parms->DataWidth == 16) {
        m_DataMask = 0xFFFF;
        config |= 0x400;
        m_Buf2Start = m_FPGARevision >= 4 ? 0x1000 : 0x800;
        m_PageRamHalf = 0x1200;
    } else {
        ExcErrorMsg(32, __LINE__, kSrcFile, "unsupported data width");
        return;
    }
    config |= (parms->WaitStates << 12) & 0x7000;
    m_SM_COUNT_REG.write(config);
    // This write and the one below change the first word of buffer A, so page data must be loaded
    // after this method and not before it.
    m_FPGA_BRAM_p.write(0);
    const uint32_t count_back = m_SM_COUNT_REG.read();
    if (count_back != config) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "SM_COUNT_REG verify fail");
        return;
    }
    // The page size is put in the register that StartTransfer and VC_StartOp later overwrite with
    // their own lengths, so it holds just until the first transfer.
    const uint32_t start = parms->PageSize & 0xFFFF;
    m_SM_START_ADDR_REG.write(start);
    m_FPGA_BRAM_p.write(0);
    const uint32_t start_back = m_SM_START_ADDR_REG.read();
    if (start_back != start) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "m_SM_START_ADDR_REG verify fail");
        return;
    }
    kern::dbg_printf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                     static_cast<int>(start_back & 0xFFFF), static_cast<int>(count_back & 7),
                     static_cast<int>((count_back >> 4) & 1), static_cast<int>((count_back >> 12) & 7));

    // Versions 0xF110 and 0xF111 have the delay register from revision 6 on, and 0xF116 at any
    // revision. Elsewhere a requested delay produces a debug warning and the setup goes on.
    const bool busy_delay = m_bSpeedUp && (((m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_FPGARevision >= 6) ||
                                           m_FPGAVersion == 0xF116);
    if (busy_delay) {
        // The register counts clocks at 48 MHz, so a delay of 2 microseconds is written as 96.
        m_SM_BUSYWAIT_REG.write(parms->uSdelayBusyPoll * 48);
        kern::dbg_printf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.read()));
    } else if (parms->uSdelayBusyPoll) {
        kern::dbg_printf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                         static_cast<int>(parms->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SetFPGADefaults()
{
    m_SM_COUNT_REG.write(0);
    m_SM_START_ADDR_REG.write(0);
    m_SM_DATA_MASK_REG.write(0);
    m_SM_SWITCH_MASK_REG.write(0);
    m_SM_PIN_MODE_REG.write(0);
    m_SM_START_ADDR_REG.write(0);
    m_SM_PIN_SEL_REG.write(0);
    SM_Clear();
    // ExtPinEnable reports an error on an FPGA without these pins, even when asked to disable
    // them, hence the test.
    if (IsDUTSpecificCESupported())
        ExtPinEnable(false);
    // The registers are read back after all of them were written and the machine was reset. The
    // control register is not in the list because SM_Clear has already checked it.
    const Reg32 regs[] = {m_SM_COUNT_REG,       m_SM_START_ADDR_REG, m_SM_DATA_MASK_REG,
                          m_SM_SWITCH_MASK_REG, m_SM_PIN_MODE_REG,   m_SM_PIN_SEL_REG};
    for (const Reg32& r : regs) {
        if (r.read() != 0) {
            ExcErrorMsg(32, __LINE__, kSrcFile, "SetFPGADefaults: Register reset fail");
            return;
        }
    }
}

void NANDHardwareAPI::RestoreHWDefaults()
{
    // Without a host nothing was set up (Initialize was not called or had no
    // host), so there is nothing to restore and no register to reach.
    if (!m_flashapi_p)
        return;
    // Undoes the legacy mode and the 0x100 bit that InitPins sets for a listed adapter; both steps
    // are done whether or not an adapter was in use.
    LM_Phapi::SetNandLegacyMode(false);
    LM_Phapi::SetFPGAAccessWS(-1);
    m_flashapi_p->HWSettingSet(0);
    m_NandModeReg_p.clear_bits(0x100);
    // On a standard FPGA the state machine registers are left alone.
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// Writes seven registers before reading any of them back, so a write that lands in a neighbouring
// register is noticed too. The start in the table slides by one for each of four rounds, which
// gives each register a different neighbour value; k + r reaches 9 at most, within the eleven
// entries.
void NANDHardwareAPI::FPGARegisterTest()
{
    kern::dbg_printf("FPGARegisterTest\n");
    const Reg16 regs[7] = {m_CompareReg_p, m_AddrReg_p[0], m_AddrReg_p[1], m_AddrReg_p[2],
                           m_AddrReg_p[3], m_AddrCycleReg_p, m_Reg9_p};
    uint16_t saved[7];
    for (int r = 0; r < 7; ++r)
        saved[r] = regs[r].read();

    int code = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        for (int k = 0; k < 4; ++k) {
            for (int r = 0; r < 7; ++r)
                regs[r].write(g_RegTestTable[k + r]);
            for (int r = 0; r < 7; ++r) {
                // Of register 9 only the low eight bits are compared, so its upper byte may read
                // back as anything.
                const uint16_t mask = r == 6 ? 0x00FF : 0xFFFF;
                // The code is the register's place in the list plus one, so 6 means
                // m_AddrCycleReg_p. The loop does not stop at a mismatch, and with several the
                // last one found is reported.
                if ((regs[r].read() & mask) != (g_RegTestTable[k + r] & mask))
                    code = r + 1;
            }
        }
        for (uint16_t& entry : g_RegTestTable)
            ++entry;
    }

    // The saved values go back before a failure is reported, so that the registers are restored
    // even if the report does not return.
    for (int r = 0; r < 7; ++r)
        regs[r].write(saved[r]);
    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExcErrorMsg(32, __LINE__, kSrcFile, text);
        return;
    }
    FPGATest_BRAM();
}

// Tests the page buffers in two stages, first with computed values and then with a table held in
// host memory. It destroys the buffers' contents and leaves them zero, so it belongs before any
// page is loaded.
void NANDHardwareAPI::FPGATest_BRAM()
{
    kern::dbg_printf("FPGATest_BRAM\n");
    // On a Velocast FPGA has_b is false because its m_FPGARevision is 0. The 4608 words written
    // through the first handle make 0x4800 bytes and so already cover both halves.
    const bool vc = m_VCRevision != 0;
    const bool has_b = m_FPGARevision >= 4;
    const uint32_t a_words = vc ? 4608 : 2048;
    const uint32_t pattern_words = vc ? 4608 : 4096;
    auto* pattern = static_cast<uint32_t*>(m_flashapi_p->MemAlloc(pattern_words * sizeof(uint32_t)));
    if (!pattern) {
        m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, "FPGATest_BRAM: no memory for the test pattern");
        return;
    }
    static const uint32_t seed[8] = {0x12345678, 0, 0xFFFFFFFF, 0x55555555,
                                     0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    for (uint32_t k = 0; k < pattern_words; ++k)
        pattern[k] = seed[k % 8];

    int code = 0;
    // The second buffer gets the multiplier i + 1, so that equal offsets hold different values:
    // for k = 3 and i = 2 the first holds 6 and the second 9. Both are filled before either is
    // read, which exposes writes that reach the wrong buffer.
    for (uint32_t i = 0; i < 1000 && !code; ++i) {
        for (uint32_t k = 0; k < a_words; ++k)
            m_FPGA_BRAM_p[k].write(k * i);
        if (has_b)
            for (uint32_t k = 0; k < 2048; ++k)
                m_FPGA_BRAM3_p[k].write(k * (i + 1));
        for (uint32_t k = 0; k < a_words && !code; ++k)
            if (m_FPGA_BRAM_p[k].read() != k * i)
                code = vc ? 2 : 1;
        if (has_b)
            for (uint32_t k = 0; k < 2048 && !code; ++k)
                if (m_FPGA_BRAM3_p[k].read() != k * (i + 1))
                    code = 2;
    }

    // This stage is skipped if the first one failed, and each compare loop stops at the first
    // mismatch, so the code names the earliest failure: 50 for the first buffer, 51 for the
    // address buffer and 52 for the second.
    for (int pass = 0; pass < 100 && !code; ++pass) {
        if (vc) {
            for (uint32_t k = 0; k < 4608; ++k)
                m_FPGA_BRAM_p[k].write(pattern[k]);
            for (uint32_t k = 0; k < 4608 && !code; ++k)
                if (m_FPGA_BRAM_p[k].read() != pattern[k])
                    code = 3;
        } else {
            for (uint32_t k = 0; k < 2048; ++k)
                m_FPGA_BRAM_p[k].write(pattern[k]);
            for (uint32_t k = 0; k < 16; ++k)
                m_FPGA_AddrBuf_p[k].write(pattern[k]);
            // The second buffer takes the upper 2048 entries of the table, apart from those used
            // for the first, which is why the table has 4096 entries on these FPGAs.
            if (has_b)
                for (uint32_t k = 0; k < 2048; ++k)
                    m_FPGA_BRAM3_p[k].write(pattern[2048 + k]);
            for (uint32_t k = 0; k < 2048 && !code; ++k)
                if (m_FPGA_BRAM_p[k].read() != pattern[k])
                    code = 50;
            for (uint32_t k = 0; k < 16 && !code; ++k)
                if (m_FPGA_AddrBuf_p[k].read() != pattern[k])
                    code = 51;
            if (has_b)
                for (uint32_t k = 0; k < 2048 && !code; ++k)
                    if (m_FPGA_BRAM3_p[k].read() != pattern[2048 + k])
                        code = 52;
        }
        // The entries change between passes so that stale contents of the previous pass do not
        // match. Overflow of the unsigned sum simply wraps.
        for (uint32_t k = 0; k < 4096; ++k)
            pattern[k] += static_cast<uint32_t>(std::rand());
    }

    for (uint32_t k = 0; k < a_words; ++k)
        m_FPGA_BRAM_p[k].write(0);
    for (uint32_t k = 0; k < 16; ++k)
        m_FPGA_AddrBuf_p[k].write(0);
    if (has_b)
        for (uint32_t k = 0; k < 2048; ++k)
            m_FPGA_BRAM3_p[k].write(0);
    // The table is freed before the failure is reported, because an error that leaves this method
    // would otherwise leak it.
    m_flashapi_p->MemFree(pattern);
    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        ExcErrorMsg(32, __LINE__, kSrcFile, text);
    }
}

// ---------------------------------------------------------------------------
// Control pins and CPU-driven bus cycles.

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The masks are rebuilt from zero on each call and are kept in members; they reach the state
    // machine when SM_SetSwitchMask writes them.
    m_SwitchMask = 0;
    m_PinModeFlags = 0;
    m_SM_PIN_SEL_REG.write(0);
    m_flashapi_p->CtrlPinsAssign(16, we, oe, ale, cle);

    if (m_bAdapterListed) {
        LM_Phapi::SetNandLegacyMode(true);
        m_Reg8_p.set_bits(0x0F);
        m_Reg8_p.set_bits(0x30);
        m_Reg8_p.clear_bits(0xC0);
        m_Reg9_p.clear_bits(0x3);
        // These are the bits GetAdxRegValue would give for pins 0xA4 and 0xA5. The switch mask
        // 0xF0 covers those two and the write and read strobes at 0xA6 and 0xA7.
        m_CleBit = 0x10;
        m_AleBit = 0x20;
        m_NandModeReg_p.set_bits(0x100);
        m_SwitchMask = 0xF0;
        m_PinModeFlags = 0;
        // The adapter's wiring is fixed, so other pins are refused. The chip enable is not
        // compared here.
        if (we != 0xA6 || oe != 0xA7 || ale != 0xA5 || cle != 0xA4) {
            ExcErrorMsg(32, __LINE__, kSrcFile, nullptr);
            return;
        }
    } else {
        switch (static_cast<uint32_t>(oe)) {
        case 5:
        case 9:
            m_PinModeFlags |= 1;
            break;
        case 187:
            // Keeps the upper four bits of the routing register and enters the OE route. This must
            // precede the WE case below: it would clear the 0x100 set there, whereas the WE mask
            // 0xFC00 preserves the 0x800 set here.
            m_PinRouteReg_p.write(static_cast<uint16_t>((m_PinRouteReg_p.read() & 0xF000) | 0x800));
            // The switch mask has one bit per pin, counted from pin 160: pin 187 is bit 27, or
            // 0x08000000. The masks for WE, ALE and CLE below follow the same count.
            m_SwitchMask |= 0x08000000;
            m_SM_PIN_SEL_REG.set_bits(0x00400000);
            break;
        default:
            ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for OE pin");
            return;
        }
        switch (static_cast<uint32_t>(we)) {
        case 6:
        case 10:
            m_PinModeFlags |= 2;
            break;
        case 186:
            m_PinRouteReg_p.write(static_cast<uint16_t>((m_PinRouteReg_p.read() & 0xFC00) | 0x100));
            m_SwitchMask |= 0x04000000;
            break;
        default:
            ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for WE pin");
            return;
        }

        // Without the state machine any pin that GetAdxRegValue knows can serve as ALE or CLE. The
        // accelerated FPGAs accept just the pins listed in the switches below, some of which also
        // need a bit in the pin select register.
        if (!m_bSpeedUp) {
            m_AleBit = GetAdxRegValue(ale);
            if (!m_AleBit) {
                ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for ALE pin");
                return;
            }
            m_CleBit = GetAdxRegValue(cle);
            if (!m_CleBit) {
                ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for CLE pin");
                return;
            }
        } else {
            switch (static_cast<uint32_t>(ale)) {
            case 178:
                m_AleBit = 0x40000;
                m_SwitchMask |= 0x40000;
                break;
            case 188:
                m_AleBit = 0x10000000;
                m_SwitchMask |= 0x10000000;
                m_SM_PIN_SEL_REG.set_bits(0x02000000);
                break;
            case 190:
                m_AleBit = 0x40000000;
                m_SwitchMask |= 0x40000000;
                m_SM_PIN_SEL_REG.set_bits(0x20000000);
                break;
            default:
                ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for ALE pin");
                return;
            }
            switch (static_cast<uint32_t>(cle)) {
            case 177:
                m_CleBit = 0x20000;
                m_SwitchMask |= 0x20000;
                break;
            case 189:
                m_CleBit = 0x20000000;
                m_SwitchMask |= 0x20000000;
                m_SM_PIN_SEL_REG.set_bits(0x0C000000);
                break;
            default:
                ExceptionThrow(33, __LINE__, kSrcFile, "unsupported setting for CLE pin");
                return;
            }
        }
        m_flashapi_p->PinModeSet(ale, 1, 0);
        m_flashapi_p->PinModeSet(cle, 1, 0);
        m_flashapi_p->PinModeSet(ce, 1, 1);
        m_flashapi_p->PinModeSet(we, 4, 1);
        m_flashapi_p->PinModeSet(oe, 4, 1);
    }
    // Both latch enables start low, which on a NAND bus means data cycles. This comes last because
    // the two bits are chosen above.
    m_CtrlReg_p.clear_bits(m_CleBit);
    m_CtrlReg_p.clear_bits(m_AleBit);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    // With an adapter, pin 8 is driven through the low four control bits, one per socket. Low
    // reaches the active sockets only, while high releases all four: an active mask of 0x5 clears
    // bits 0 and 2, and high sets bits 0 to 3.
    if (m_bAdapterListed && pin == 8) {
        if (level == PIN_LEVEL_LOW)
            m_CtrlReg_p.clear_bits(LM_Phapi::ActiveDUTMaskGet() & 0xF);
        else if (level == PIN_LEVEL_HIGH)
            m_CtrlReg_p.set_bits(0xF);
        else
            m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, nullptr);
        return;
    }
    m_flashapi_p->PinLevelSet(pin, level, 0, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t socket_bits)
{
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    int shift;
    // Each pin owns a group of four bits, one per socket, and pins 4 and 8 share a group. Socket
    // bits 0x5 on pin 226 become 0x50; a value above 0xF would run into the next pin's group.
    switch (static_cast<uint32_t>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 4:
    case 8: shift = 16; break;
    case 26: shift = 20; break;
    default:
        ExcErrorMsg(39, __LINE__, kSrcFile, nullptr);
        return;
    }
    const uint32_t bits = uint32_t(socket_bits) << shift;
    if (level == PIN_LEVEL_LOW)
        m_ExtPinReg_p.clear_bits(bits);
    else if (level == PIN_LEVEL_HIGH)
        m_ExtPinReg_p.set_bits(bits);
    else
        ExcErrorMsg(39, __LINE__, kSrcFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool enable)
{
    if (!IsDUTSpecificCESupported()) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: IsDUTSpecificCESupported()==true");
        return;
    }
    if (!enable) {
        m_DUTStatusReg_p.clear_bits(0x4000);
        return;
    }
    // The status register tells which pin groups exist. Each capability bit adds the matching
    // group of ExtPinSet, so capabilities 0x0C give the mask 0xF000F.
    const uint16_t caps = m_DUTStatusReg_p.read();
    uint32_t mask = 0;
    if (caps & 0x4)
        mask |= 0xF0000;
    if (caps & 0x8)
        mask |= 0xF;
    if (caps & 0x10)
        mask |= 0xF0;
    if (caps & 0x20)
        mask |= 0xF00;
    if (caps & 0x40)
        mask |= 0xF000;
    if (caps & 0x8000)
        mask |= 0xF00000;
    // The levels are set high before the enable bit below, so that the pins are already inactive
    // when the FPGA starts to drive them.
    m_ExtPinReg_p.write(mask);
    m_DUTStatusReg_p.set_bits(0x4000);
}

void NANDHardwareAPI::SetDataPins(uint16_t value, bool write)
{
    if (!m_bAdapterListed)
        return;
    m_CtrlReg_p.set_bits(0x40);
    m_Reg8_p.set_bits(0x40);
    // Both branches exist for the bus cycle they cause while bit 0x40 is set in register 8; the
    // value read is dropped.
    if (write)
        m_GangSktBase_p.write(value);
    else
        (void)m_GangSktBase_p.read();
    m_Reg8_p.clear_bits(0x40);
}

// The bit is chosen by InitPins, which therefore has to run before this method and SetALE.
void NANDHardwareAPI::SetCLE(bool on)
{
    if (on)
        m_CtrlReg_p.set_bits(m_CleBit);
    else
        m_CtrlReg_p.clear_bits(m_CleBit);
}

void NANDHardwareAPI::SetALE(bool on)
{
    if (on)
        m_CtrlReg_p.set_bits(m_AleBit);
    else
        m_CtrlReg_p.clear_bits(m_AleBit);
}

// Gives each socket its own address byte in a single cycle. The values wait in the four address
// registers, and the one gang write with ALE high latches them in all sockets together.
void NANDHardwareAPI::AddrWriteSet(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3)
{
    m_AddrReg_p[0].write(s0);
    m_AddrReg_p[1].write(s1);
    m_AddrReg_p[2].write(s2);
    m_AddrReg_p[3].write(s3);
    const uint16_t saved = m_AddrCycleReg_p.read();
    m_AddrCycleReg_p.write(0xFFFF);
    SetALE(true);
    m_GangSktBase_p.write(0);
    SetALE(false);
    // The previous cycle setting returns once ALE is low, and the address registers are then
    // zeroed so that no socket keeps a private value for later cycles.
    m_AddrCycleReg_p.write(saved);
    for (const Reg16& r : m_AddrReg_p)
        r.write(0);
}

namespace {

// The 8- and 16-bit forms differ only in the element type: one gang-window
// cycle per element, in buffer order.
template <typename T>
void WriteElements(Reg16 gang, const T* data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        gang.write(data[i]);
}

// Each gang read returns a mask of the sockets that differ from the value in the compare register,
// so the expected element has to be written first. The masks are ORed without an early exit: reads
// of 0, 2 and 1 give 3, sockets 0 and 1.
template <typename T>
uint16_t CompareElements(Reg16 compare, Reg16 gang, const T* data, uint32_t count)
{
    uint16_t result = 0;
    for (uint32_t i = 0; i < count; ++i) {
        compare.write(data[i]);
        result |= gang.read();
    }
    return result;
}

} // namespace

void NANDHardwareAPI::DataWriteBuff8(const uint8_t* data, uint32_t count)
{
    WriteElements(m_GangSktBase_p, data, count);
}

void NANDHardwareAPI::DataWriteBuff16(const uint16_t* data, uint32_t count)
{
    WriteElements(m_GangSktBase_p, data, count);
}

uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count)
{
    return CompareElements(m_CompareReg_p, m_GangSktBase_p, data, count);
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count)
{
    return CompareElements(m_CompareReg_p, m_GangSktBase_p, data, count);
}

// Bit-error counting compare over 8-bit (wide false) or 16-bit elements:
// the differing bits of each socket not yet over the limit are added to its
// counter; a socket over the limit is not examined again, so its first-failure
// entry keeps the element at which it went over. Returns the sockets over.
uint16_t NANDHardwareAPI::CountingCompare(const void* data, bool wide, uint32_t count, int allowed,
                                          uint32_t* first_fail, int counters[4])
{
    const uint16_t bits = wide ? 0xFFFF : 0x00FF;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t value = wide ? static_cast<const uint16_t*>(data)[i] : static_cast<const uint8_t*>(data)[i];
        m_CompareReg_p.write(value);
        const uint16_t mask = m_GangSktBase_p.read();
        if (mask == 0)
            continue;
        for (int s = 0; s < 4; ++s) {
            // A socket that has gone over the limit is passed over even if it differs again, so
            // its counter stops at the element where that happened.
            if (!(mask & (1u << s)) || counters[s] > allowed)
                continue;
            // The compare register still holds the expected element and the socket's data register
            // what the last gang read returned, so both must be read before the next cycle.
            // Expected 0xF0 against 0xF3 leaves 0x03, two wrong bits.
            const uint16_t diff = static_cast<uint16_t>((m_CompareReg_p.read() ^ m_DutDataReg_p[s].read()) & bits);
            counters[s] += std::popcount(diff);
            // The entry packs the element index in the low 24 bits and the count in the top 8:
            // going over at element 5 with 3 wrong bits gives 0x03000005. The entry of a socket
            // that stays within the limit is not written.
            if (first_fail && counters[s] > allowed)
                first_fail[s] = i | (static_cast<uint32_t>(counters[s]) << 24);
        }
    }
    uint16_t result = 0;
    // The limit is inclusive: with 4 allowed, a socket with 4 wrong bits passes and one with 5
    // fails.
    for (int s = 0; s < 4; ++s)
        if (counters[s] > allowed)
            result |= static_cast<uint16_t>(1u << s);
    return result;
}

// The counters start at zero on each call, so the limit applies to this buffer and not to a sum
// over several calls. Both output arrays may be null; counts receives four values, including those
// of sockets that passed.
uint16_t NANDHardwareAPI::DataCompareBuff8(const uint8_t* data, uint32_t count, int allowed, uint32_t* first_fail,
                                           int* counts)
{
    int counters[4] = {0, 0, 0, 0};
    const uint16_t result = CountingCompare(data, false, count, allowed, first_fail, counters);
    if (counts)
        for (int s = 0; s < 4; ++s)
            counts[s] = counters[s];
    return result;
}

uint16_t NANDHardwareAPI::DataCompareBuff16(const uint16_t* data, uint32_t count, int allowed, uint32_t* first_fail)
{
    int counters[4] = {0, 0, 0, 0};
    return CountingCompare(data, true, count, allowed, first_fail, counters);
}

// ---------------------------------------------------------------------------
// Page state machine.

void NANDHardwareAPI::SM_Clear()
{
    m_SM_CTRL_REG.set_bits(kSmReset);
    // Hold the reset for one tick of the controller's free-running timer.
    const Reg16 timer(kTimerCounter);
    const uint16_t v = timer.read();
    if (v == 0xFFFF) {
        while (timer.read() == 0xFFFF) {
        }
    } else {
        // The sum v + 1 is computed as int and cannot wrap. From 0x1000 the wait ends at 0x1001 or
        // above, or below 0x1000 if the timer has gone round.
        for (;;) {
            const uint16_t t = timer.read();
            if (t >= v + 1 || t < v)
                break;
        }
    }
    // Writing 0 releases the reset and also drops the data input selection, which shares this
    // register.
    m_SM_CTRL_REG.write(0);
    m_SM_START_ADDR_REG.write(0);
    // The control, compare and bit-error registers must all read zero now; a leftover bit would be
    // taken for a result of the next transfer. The checks stop at the first failure.
    const uint32_t ctrl = m_SM_CTRL_REG.read();
    if (ctrl & kSmBusy) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "Clear: SM busy fail");
        return;
    }
    if (ctrl != 0) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "Clear: SM reset failed");
        return;
    }
    if (m_SM_COMP_Q_REG.read() != 0) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "Clear: Compare result reset failed");
        return;
    }
    if (m_SM_BITERR_REG.read() != 0)
        ExcErrorMsg(32, __LINE__, kSrcFile, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetNandAddr(const uint32_t* addr_words, bool buffer_b)
{
    // Buffer B's five words lie 0x20 bytes after A's.
    const Reg32 slot = m_FPGA_AddrBuf_p[buffer_b ? 8 : 0];
    // Five words are copied whatever address length was configured, so the caller's array needs
    // five entries even for a device with fewer address bytes.
    for (uint32_t k = 0; k < 5; ++k)
        slot[k].write(addr_words[k]);
}

// The flag lives in the configuration register, which SM_InitNandParameters writes as a whole, so
// it has to be set after that call.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    if (on)
        m_SM_COUNT_REG.set_bits(kSmInterleavedVerify);
    else
        m_SM_COUNT_REG.clear_bits(kSmInterleavedVerify);
}

// Writes the masks worked out earlier, so SM_InitNandParameters and InitPins must have run. The
// input selection accepts 0 or 1 and the multiplexer 0 or 2; other values are reported as errors.
void NANDHardwareAPI::SM_SetSwitchMask(int bram_mux, int data_input)
{
    m_SM_DATA_MASK_REG.write(m_DataMask);
    m_SM_SWITCH_MASK_REG.write(m_SwitchMask);
    m_SM_PIN_MODE_REG.write(m_PinModeFlags);
    VC_DataInputSel(data_input);
    VC_SetBRAM_Mux(bram_mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    m_SM_DATA_MASK_REG.write(0);
    m_SM_SWITCH_MASK_REG.write(0);
    m_SM_PIN_MODE_REG.write(0);
    VC_DataInputSel(0);
    VC_SetBRAM_Mux(0);
}

// Releases the state machine after an operation is given up. Unlike SM_ResetSwitchMask it calls
// nothing that reports an error itself. It first waits for a running transfer, but for a million
// reads at most, and then clears the masks regardless.
void NANDHardwareAPI::SM_Abandon()
{
    for (uint32_t n = 0; n < 1000000 && (m_SM_CTRL_REG.read() & kSmBusy); ++n) {
    }
    m_SM_DATA_MASK_REG.write(0);
    m_SM_SWITCH_MASK_REG.write(0);
    m_SM_PIN_MODE_REG.write(0);
    m_SM_CTRL_REG.clear_bits(kSmDataInputSel);
    m_MS_CTRL_REG.clear_bits(0xC0000000u | kMsWrap);
}

Reg32 NANDHardwareAPI::PageBuffer(bool buffer_b) const
{
    if (!buffer_b)
        return m_FPGA_BRAM_p;
    // Velocast needs its own test because its m_FPGARevision is 0. On the remaining FPGAs the
    // second buffer is the part of the first RAM that starts 0x1000 bytes in.
    if (m_FPGARevision >= 4 || IsVelocastFPGA())
        return m_FPGA_BRAM3_p;
    return Reg32(m_FPGA_BRAM_p.address() + 0x1000);
}

void NANDHardwareAPI::CopyData2BRAM(const uint8_t* data, bool buffer_b, uint32_t count)
{
    const Reg32 buffer = PageBuffer(buffer_b);
    const uint32_t whole = count / 4;
    for (uint32_t k = 0; k < whole; ++k) {
        const uint8_t* p = data + 4 * k;
        // The first byte goes into the top of the word: 11 22 33 44 is written as 0x11223344. The
        // bytes are read one at a time, so the source needs no alignment.
        buffer[k].write(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
    }
    // The last word takes the remaining bytes only; the machine sends no
    // byte past the transfer length, so the padding never reaches a device.
    const uint32_t rest = count % 4;
    if (rest) {
        uint32_t word = 0xFFFFFFFFu;
        // Each pass replaces one byte from the top down: with AB CD left over, the word becomes
        // 0xABCDFFFF.
        for (uint32_t b = 0; b < rest; ++b)
            word = (word & ~(0xFFu << (24 - 8 * b))) | uint32_t(data[4 * whole + b]) << (24 - 8 * b);
        buffer[whole].write(word);
    }
}

void NANDHardwareAPI::StartTransfer(uint32_t words, bool buffer_b, uint32_t start_bit)
{
    // The length, in device elements, takes the low 16 bits. For the second buffer bit 29 and its
    // start offset are added: 0x840 elements with an offset of 0x1000 give 0x30000840.
    uint32_t transfer = words & 0xFFFF;
    if (buffer_b)
        transfer |= 0x20000000u | (m_Buf2Start << 16);
    m_SM_START_ADDR_REG.write(transfer);
    if (IsVelocastFPGA())
        m_SM_BRAM_ADDR_REG.write(buffer_b ? m_PageRamHalf : 0);
    // The start bit must come last, since the machine then runs with the length and address
    // written above.
    m_SM_CTRL_REG.set_bits(start_bit);
}

// Returns once the transfer is started; SM_ProgData_GetResult waits for it and tells which sockets
// failed.
void NANDHardwareAPI::SM_DataWriteBuff8(uint32_t words, bool buffer_b)
{
    StartTransfer(words, buffer_b, kSmStartProgram);
}

// The 0 returned says nothing about the data. The outcome comes from SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(uint32_t words, bool buffer_b, bool first_form)
{
    StartTransfer(words, buffer_b, first_form ? kSmStartCompare : kSmStartCompare2);
    return 0;
}

// A short reset without the timer wait and the checks of SM_Clear; it leaves the other control
// bits as they were.
void NANDHardwareAPI::SM_ResetPulse()
{
    m_SM_CTRL_REG.set_bits(kSmReset);
    m_SM_CTRL_REG.clear_bits(kSmReset);
}

// Waits for the running transfer: 0 when the machine went idle with no
// socket timed out; after `polls` further reads the failure byte, the
// debug line of the cause and a reset of the machine.
uint16_t NANDHardwareAPI::SM_Result(uint32_t polls, const char* who)
{
    uint32_t ctrl = m_SM_CTRL_REG.read();
    // The low byte holds the busy bit and, in bits 4 to 7, the sockets that timed out. Polling
    // goes on while any of these is set, so a socket time-out is returned after the full number of
    // reads.
    for (uint32_t n = 0; (ctrl & 0xFF) != 0 && n < polls; ++n)
        ctrl = m_SM_CTRL_REG.read();
    if ((ctrl & 0xFF) == 0)
        return 0;
    uint16_t result;
    const uint32_t timed_out = (ctrl >> 4) & 0xF;
    // Busy is tested first: if the machine itself hangs, its socket bits are not relied on and all
    // sockets are failed.
    if (ctrl & kSmBusy) {
        result = 0xFF;
        kern::dbg_printf("%s: SM timeout\n", who);
    } else if (timed_out) {
        // The socket mask is repeated in both halves of the byte: a control value of 0x20 means
        // socket 1 and gives 0x22.
        result = static_cast<uint16_t>(timed_out | timed_out << 4);
        kern::dbg_printf("%s: DUT timeout, mask 0x%X\n", who, static_cast<unsigned>(timed_out));
    } else {
        result = 0xFF;
        kern::dbg_printf("%s: unexpected failure \n", who);
    }
    return result; // never 0
}

uint16_t NANDHardwareAPI::SM_ProgData_GetResult()
{
    const uint16_t result = SM_Result(1000000, "ProgData_GetResult");
    if (result)
        SM_ResetPulse();
    return result;
}

uint16_t NANDHardwareAPI::SM_VerData_GetResult()
{
    uint32_t result = SM_Result(100000, "VerData_GetResult");
    if (result) {
        // The compare register is read before the reset pulse so that mismatches found before the
        // time-out are not lost. A time-out of socket 1 with a mismatch in socket 0 gives 0x22 |
        // 0x01 = 0x23.
        result |= m_SM_COMP_Q_REG.read();
        SM_ResetPulse();
    }
    result |= m_SM_COMP_Q_REG.read();
    // The results of the sockets fit in eight bits, so anything above means the register cannot be
    // believed, and all sockets are failed.
    if (result > 0xFF) {
        kern::dbg_printf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(result));
        ExcErrorMsg(32, __LINE__, kSrcFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
        return 0xFF;
    }
    return static_cast<uint16_t>(result & 0xFF);
}

// Returns the raw register with one count byte per socket. If a histogram is given and the FPGA
// keeps records, their errors are also added to it by sector and socket; the table is not cleared
// here, so it can add up several pages.
uint32_t NANDHardwareAPI::GetBitErrStatus(uint8_t (*histogram)[4], uint16_t main_bytes, uint16_t spare_bytes)
{
    const uint32_t sectors = (main_bytes >> 9) & 0xFF;
    // Divides the page evenly among its 512-byte sectors: 4096 + 224 bytes make 8 sectors of 540.
    // The guard avoids a division by zero and keeps auto_length above 512 for whole sectors, which
    // structure 3 needs as it divides by the difference.
    const uint32_t auto_length = (sectors && spare_bytes > sectors) ? (main_bytes + spare_bytes) / sectors : 528;
    const uint32_t counts = m_SM_BITERR_REG.read();
    if (m_ErrBRecord_p.is_null() || counts == 0 || m_ErrBitsAllowedPerSector == 0 || !histogram)
        return counts;
    const uint32_t active = LM_Phapi::ActiveDUTMaskGet() & 0xFF;
    // The counts of the active sockets tell how many errors the records must account for: 0x0302
    // with sockets 0 and 1 active makes 5. The walk below ends when that many are found, or after
    // 255 records.
    uint32_t expected = 0;
    for (int s = 0; s < 4; ++s)
        if (active & (1u << s))
            expected += (counts >> (8 * s)) & 0xFF;
    if (expected == 0)
        return counts;

    kern::dbg_printf("dwErrBRegValue = 0x%X\n", static_cast<unsigned>(counts));
    const uint32_t bytes_per_word = m_DataWidth / 8;
    const uint32_t page_bytes = uint32_t(main_bytes) + spare_bytes;
    uint32_t total = 0;
    for (uint32_t r = 0; r < 255 && total < expected; ++r) {
        const uint32_t record = m_ErrBRecord_p[r].read();
        kern::dbg_printf("ErrBRecord = 0x%X\n", static_cast<unsigned>(record));
        // A record has the column in its top 16 bits, counted in device elements, and four 4-bit
        // error counts below. On an 8-bit part 0x02100021 is column 528 with one error in socket 0
        // and two in socket 1.
        const uint32_t offset = (record >> 16) * bytes_per_word;
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s)))
                continue;
            const uint32_t errors = (record >> (4 * s)) & 0xF;
            if (!errors)
                continue;
            // The errors are added before the sector is checked, so that a record outside the page
            // still brings the walk nearer its end.
            total += errors;
            uint32_t sector;
            switch (m_ErrBitsSectorStructure) {
            case 0:
                sector = offset / 528;
                break;
            case 1:
                // Main and spare columns of one sector share an entry: in a page with 2048 main
                // bytes, column 600 and column 2070 both fall in sector 1, the latter by (2070 -
                // 2048) / 16.
                sector = offset < main_bytes ? offset / 512 : (offset - main_bytes) / 16;
                break;
            case 2:
                sector = offset / auto_length;
                break;
            case 3:
                // As in structure 1, but the spare share is computed: with sectors of 540 bytes it
                // is 28, so column 4130 after 4096 main bytes is in sector 1.
                sector = offset < main_bytes ? offset / 512 : (offset - main_bytes) / (auto_length - 512);
                break;
            default:
                m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile,
                                             "!Not supported option of 'sector structure for error bits' !\n");
                return counts;
            }
            // A record beyond the page (a column the page does not have)
            // counts, but lands in no sector: the histogram has room for a
            // page's sectors only.
            if (offset >= page_bytes || sector >= kErrBitSectors)
                continue;
            // The entries are single bytes, so the sum stops at 255 instead of wrapping to a small
            // number.
            const uint32_t sum = histogram[sector][s] + errors;
            histogram[sector][s] = static_cast<uint8_t>(sum > 0xFF ? 0xFF : sum);
        }
    }
    return counts;
}

// ---------------------------------------------------------------------------
// Velocast mass-storage path.

void NANDHardwareAPI::SD_MassStorageLoad(bool buffer)
{
    // The buffer selection and the trigger go out in one write, so the load starts on the chosen
    // buffer. The argument's type matters: an int picks the overload below, which sets a length
    // instead.
    uint32_t v = m_MS_CTRL_REG.read();
    v = buffer ? (v | kMsBufferSel) : (v & ~kMsBufferSel);
    m_MS_CTRL_REG.write(v | kMsTrigger);
}

void NANDHardwareAPI::SD_MassStorageLoad(int units)
{
    const uint32_t v = m_MS_CTRL_REG.read();
    if (v & kMsBusy) {
        m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, nullptr);
        return;
    }
    // The six-bit field holds the number of units less one, so 1 to 64 fit: 16 is stored as
    // 0x0F000000. The previous length is masked out first.
    m_MS_CTRL_REG.write((v & ~kMsUnits) | ((static_cast<uint32_t>(units - 1) << 24) & kMsUnits) | kMsTrigger);
}

// Sets the same field as the overload above but leaves the trigger alone, so nothing is started.
void NANDHardwareAPI::SD_MassStorageSetNumPages(int units)
{
    const uint32_t v = m_MS_CTRL_REG.read();
    m_MS_CTRL_REG.write((v & ~kMsUnits) | ((static_cast<uint32_t>(units - 1) << 24) & kMsUnits));
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    uint32_t v = m_MS_CTRL_REG.read();
    // The wait is limited to 750,000 further reads. A transfer that is still busy then, or that
    // ended with any of bits 11 to 13 set, is reported to the host as an error.
    for (uint32_t n = 0; (v & kMsBusy) && n < 750000; ++n)
        v = m_MS_CTRL_REG.read();
    if ((v & kMsBusy) || (v & (1u << 11)) || (v & (1u << 12)) || (v & (1u << 13)))
        m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, nullptr);
}

void NANDHardwareAPI::VC_MassStorageSetBRAMAddr(uint32_t byte_address)
{
    char text[32];
    if (m_MS_CTRL_REG.read() & kMsBusy) {
        m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, "SM_BUSY\n");
        return;
    }
    // The register takes twice the byte address, so 0x2400 is written as 0x4800.
    const uint32_t value = 2 * byte_address;
    m_MS_BRAM_ADDR_REG.write(value);
    // The engine must stay idle after the address is written; several reads are made so that a
    // start that shows up late is caught as well.
    for (int i = 0; i < 10; ++i)
        if (m_MS_CTRL_REG.read() & kMsBusy) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, text);
            return;
        }
    // The value must read back unchanged ten thousand times with its low three bits ignored. Those
    // bits are zero in a valid value, so the byte address has to be a multiple of 4.
    for (int i = 0; i < 10000; ++i)
        if ((m_MS_BRAM_ADDR_REG.read() & ~7u) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            m_flashapi_p->ExceptionThrow(553, __LINE__, kSrcFile, text);
            return;
        }
}

void NANDHardwareAPI::VC_MassStorageSetAddrWrapMode(int on)
{
    if (on)
        m_MS_CTRL_REG.set_bits(kMsWrap);
    else
        m_MS_CTRL_REG.clear_bits(kMsWrap);
}

// Reads back the selection bit that SD_MassStorageLoad sets from its bool argument.
int NANDHardwareAPI::VC_MassStorageGetCurrentBRAMBuffer()
{
    return (m_MS_CTRL_REG.read() & kMsBufferSel) ? 1 : 0;
}

void NANDHardwareAPI::VC_DataInputSel(int select)
{
    if (select == 0)
        m_SM_CTRL_REG.clear_bits(kSmDataInputSel);
    else if (select == 1)
        m_SM_CTRL_REG.set_bits(kSmDataInputSel);
    else
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: false");
}

void NANDHardwareAPI::VC_SetBRAM_Mux(int mux)
{
    // Both selection bits are cleared first, so an unsupported value leaves the multiplexer at 0
    // when the error is reported.
    m_MS_CTRL_REG.clear_bits(0xC0000000u);
    if (mux == 2)
        m_MS_CTRL_REG.set_bits(0x80000000u);
    else if (mux != 0)
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: false");
}

// Copies from the page RAM to the CPU, undoing the byte order of CopyData2BRAM. Length and address
// must be multiples of 4, because the RAM is read in whole words.
void NANDHardwareAPI::VC_CopyBRAMBuffer(uint8_t* dest, uint32_t bytes, uint32_t byte_address, bool set_counts)
{
    if (bytes % 4 != 0) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: (nBytes%4)==0");
        return;
    }
    if (byte_address % 4 != 0) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "assert failed: (byte_addr%4)==0");
        return;
    }
    if (set_counts) {
        m_MS_Reg_p[kMsByteCount1].write(bytes);
        m_MS_Reg_p[kMsByteCount2].write(bytes);
    }
    const Reg32 page_ram(kVcPageRamCpu);
    for (uint32_t k = 0; k < bytes / 4; ++k) {
        // The address wraps at the end of the page RAM: with 0x4800 bytes of RAM, a copy of 8
        // bytes from 0x47FC takes its second word from address 0.
        byte_address %= VC_PAGE_RAM_SIZE;
        const uint32_t word = page_ram[byte_address / 4].read();
        dest[4 * k] = static_cast<uint8_t>(word >> 24);
        dest[4 * k + 1] = static_cast<uint8_t>(word >> 16);
        dest[4 * k + 2] = static_cast<uint8_t>(word >> 8);
        dest[4 * k + 3] = static_cast<uint8_t>(word);
        byte_address += 4;
    }
}

void NANDHardwareAPI::VC_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t byte_address, bool first_form,
                                 bool set_counts, bool buffer_b)
{
    // The registers below belong to the running transfer, so a start while the machine is busy is
    // refused before any of them is changed.
    if (m_SM_CTRL_REG.read() & kSmBusy) {
        ExcErrorMsg(32, __LINE__, kSrcFile, "VC_StartOp: SM is busy!");
        return;
    }
    const bool wide = m_DataWidth == 16;
    if (set_counts) {
        // The engine counts bytes while the machine counts device elements, so on a 16-bit part
        // the length is doubled here.
        const uint32_t bytes = wide ? 2 * words : words;
        m_MS_Reg_p[kMsByteCount1].write(bytes);
        m_MS_Reg_p[kMsByteCount2].write(bytes);
    }
    m_SM_START_ADDR_REG.write((words & 0xFFFF) | (buffer_b ? 0x20000000u : 0));
    const uint32_t start = byte_address % VC_PAGE_RAM_SIZE;
    // The start wraps within the page RAM and is given in device elements: byte 0x2400 becomes
    // 0x1200 on a 16-bit part.
    m_SM_BRAM_ADDR_REG.write(wide ? start / 2 : start);
    // The start bit follows the length and address. An operation other than program, blank check
    // or verify leaves the registers set but starts nothing.
    if (op == AlgorithmTypes::PROGRAM)
        m_SM_CTRL_REG.set_bits(kSmStartProgram);
    else if (op == AlgorithmTypes::BLANKCHECK || op == AlgorithmTypes::VERIFY)
        m_SM_CTRL_REG.set_bits(first_form ? kSmStartCompare : kSmStartCompare2);
}

// Returns the stream path to a plain state, with address wrap off, masks cleared and 16 units per
// load. It does not wait for a transfer, nor does it reset the state machine.
void NANDHardwareAPI::VC_Reset()
{
    VC_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
