// LM_Phapi: the host link, the cached FPGA registers and socket windows, the
// controller board, socket modes and the per-socket failure records.
#include "frame/LM_Phapi.h"

#include "include/Kernel.h"

namespace {

// Gives static access to the FPGA through one shared object, theLM_Phapi. LMRegisterAPI stores the
// host and runs Initialize, which caches register addresses, finds the board type and calls the
// registered callbacks. The static methods then change single bits by read-modify-write, so bits
// belonging to other settings survive. The free functions at the end first make sure Initialize
// has run; the static methods do not, and rely on the caller for that.
const char kFile[] = "..\\LM_Phapi";

// Processor facts: the internal register base and the memory controller's
// base and option registers of the two chip selects the FPGA may sit on.
constexpr uint32_t kSprInternalRegBase = 638;
constexpr uint32_t kBR0 = 0x100, kOR0 = 0x104, kBR3 = 0x118, kOR3 = 0x11C;
constexpr uint32_t kFpgaBaseTag = 0xFA4; // upper 12 bits of the FPGA's base address
constexpr uint32_t kWaitStateMask = 0xF0;
constexpr uint32_t kOptionPatchBit = 0x8000;

// FPGA register bits.
constexpr uint16_t kR6ActiveMask = 0xF000;
constexpr uint16_t kR6ReadDut = 0x0300;
constexpr uint16_t kR6ByteSwap = 0x0800;
constexpr uint16_t kR5SingleSocket = 0x0200;
constexpr uint16_t kR5GangWS = 0x0080;
constexpr uint16_t kR5OscOn = 0x1000;
constexpr uint32_t kR8OscOff = 0x80000000u;
constexpr uint32_t kR21OscFreq = 0x00FF0000u;
constexpr uint16_t kR26Legacy = 0x0010;
constexpr uint16_t kR26AddrShift = 0x0002;
constexpr uint16_t kR26AddrShift32 = 0x0400;
constexpr uint16_t kScopePin = 0x0080;

// Only the upper 16 bits of the special register are the base address; the lower half is masked
// off before register offsets are added.
uint32_t internal_reg_base() { return kern::spr_read(kSprInternalRegBase) & 0xFFFF0000u; }

// The option register of the FPGA's chip select on this board (0 when unknown).
uint32_t fpga_option_reg(uint32_t board_type)
{
    // Board type 1 has the FPGA on chip select 3 and type 2 on chip select 0, matching the
    // detection in Initialize.
    if (board_type == 1)
        return internal_reg_base() + kOR3;
    if (board_type == 2)
        return internal_reg_base() + kOR0;
    return 0;
}

void set_or_clear(Reg16 reg, uint16_t bits, bool on)
{
    if (on)
        reg.set_bits(bits);
    else
        reg.clear_bits(bits);
}

} // namespace

LM_Phapi theLM_Phapi;

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
OLAlgorithm* LM_Phapi::m_OLAlg_p = nullptr;
void (*LM_Phapi::InitializeCallBacks[LM_Phapi::kMaxInitCallbacks])() = {};
int LM_Phapi::nNumInitCB = 0;

// A null API is ignored. A later API replaces the host pointer, but once initialised the cached
// registers and settings stay as first read.
void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (!api)
        return;
    m_flashapi_p = api;
    if (!m_initialized)
        Initialize();
}

// Reads what the other methods depend on. m_initialized is set only after the board type is known,
// so after an early return the next free wrapper call tries again.
void LM_Phapi::Initialize()
{
    FlashProgAPI* host = m_flashapi_p;
    // Everything below asks the host; before one is registered there is
    // nothing to learn, and the module stays uninitialised.
    if (!host)
        return;
    LM_Phapi& self = theLM_Phapi;

    self.m_DUTCtrlReg_p = Reg16(host->FPGARegPtrGet(6));
    self.m_DUTStatusReg_p = Reg16(host->FPGARegPtrGet(5));
    self.m_NandModeReg_p = Reg16(host->FPGARegPtrGet(26));
    self.m_FPGAVerReg_p = Reg32(host->FPGARegPtrGet(12));
    // The scope register shares the upper 16 address bits of register 6, at offset 0x0C:
    // 0xFA401234 would give 0xFA40000C.
    self.m_ScopeReg_p = Reg16((self.m_DUTCtrlReg_p.address() & 0xFFFF0000u) | 0x000Cu);
    self.m_SingleSktBase_p = host->SingleSktBaseAddrGet();
    self.m_GangSktBase_p = host->GangSktBaseAddrGet();
    self.m_AuxReg_p = host->AuxRegPtrGet();
    self.m_AuxValue = host->AuxValueGet();
    self.m_Reg8_p = Reg32(host->FPGARegPtrGet(8));
    self.m_OscCtrlReg_p = Reg32(host->FPGARegPtrGet(21));

    uint32_t base = internal_reg_base();
    // A base register of 0xFA400001 shifted right by 20 gives 0xFA4, a match. Chip select 3 is
    // tried before 0. Bits 4 to 7 of the matching option register are kept as the wait states to
    // return to later.
    if ((Reg32(base + kBR3).read() >> 20) == kFpgaBaseTag) {
        self.m_BoardType = 1;
        self.m_FPGAAccessWS = (Reg32(base + kOR3).read() >> 4) & 0xF;
    } else if ((Reg32(base + kBR0).read() >> 20) == kFpgaBaseTag) {
        self.m_BoardType = 2;
        self.m_FPGAAccessWS = (Reg32(base + kOR0).read() >> 4) & 0xF;
    } else {
        self.m_BoardType = 0;
        ExceptionThrow(37, __LINE__, kFile, "unable to determine Controller Board type");
        return;
    }

    uint32_t debug = 0;
    if (host->SFValueGet("Debug Messages in Eventlog", &debug))
        self.m_bDebugToEvtLog = debug != 0;

    SocketFailStatusClear();
    // Set before the callbacks run: a callback that uses a free wrapper would otherwise enter
    // Initialize again.
    m_initialized = true;
    // Callbacks run in the order they were registered.
    for (int i = 0; i < nNumInitCB; ++i) {
        kern::dbg_printf("LM_Phapi: InitializeCallBack_%i\n", i);
        InitializeCallBacks[i]();
    }
}

// Sets 0 to 15 wait states in bits 4 to 7 of the FPGA's option register; 3 is written as 0x30. The
// value -1 restores what Initialize found, which works because this method does not overwrite
// m_FPGAAccessWS.
void LM_Phapi::SetFPGAAccessWS(int ws)
{
    LM_Phapi& self = theLM_Phapi;
    if (self.m_BoardType != 1 && self.m_BoardType != 2) {
        ExceptionThrow(37, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    if (ws == -1) {
        ws = static_cast<int>(self.m_FPGAAccessWS);
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    Reg32 option(fpga_option_reg(self.m_BoardType));
    option.write((option.read() & ~kWaitStateMask) | (static_cast<uint32_t>(ws) << 4));
    if (self.m_BoardType == 1 && (option.read() & kOptionPatchBit)) {
        kern::dbg_printf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        option.clear_bits(kOptionPatchBit);
    }
}

uint16_t LM_Phapi::ActiveDUTMaskGet() { return static_cast<uint16_t>(theLM_Phapi.m_DUTCtrlReg_p.read() >> 12); }

// Sockets are numbered in the opposite direction to DUTs, so the four bits are mirrored: DUT mask
// 0b0011 becomes socket mask 0b1100.
uint16_t LM_Phapi::ActiveSocketMaskGet()
{
    uint16_t dut = ActiveDUTMaskGet();
    uint16_t socket = 0;
    for (int i = 0; i < 4; ++i)
        if (dut & (1u << i))
            socket |= static_cast<uint16_t>(1u << (3 - i));
    return socket;
}

// The DUT number is bits 8 and 9 plus one, so 1 to 4. It is filled in for gang mode too; only a
// true return says that single-socket mode is on.
bool LM_Phapi::ActiveReadDUTGet(uint16_t* dut)
{
    LM_Phapi& self = theLM_Phapi;
    if (dut)
        *dut = static_cast<uint16_t>(((self.m_DUTCtrlReg_p.read() >> 8) & 3) + 1);
    return (self.m_DUTStatusReg_p.read() & kR5SingleSocket) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(uint16_t* socket)
{
    uint16_t dut = 0;
    bool single = ActiveReadDUTGet(&dut);
    // DUT 1 is socket 4 and DUT 4 is socket 1, hence the subtraction from 5.
    if (socket)
        *socket = static_cast<uint16_t>(5 - dut);
    return single;
}

// Bit 0 of the mask is DUT 1: mask 5 writes 0x5000 and selects DUTs 1 and 3, while mask 0 selects
// none. The other bits of the control register, the read DUT among them, are kept.
void LM_Phapi::SetGangSktMode(uint16_t mask)
{
    LM_Phapi& self = theLM_Phapi;
    if (mask > 15) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    self.m_DUTStatusReg_p.clear_bits(kR5SingleSocket);
    uint16_t r6 = self.m_DUTCtrlReg_p.read();
    self.m_DUTCtrlReg_p.write(static_cast<uint16_t>((r6 & ~kR6ActiveMask) | (mask << 12)));
}

// Takes DUT 1 to 4, or 0 to leave no DUT active while single mode is on. DUT 3 sets 0x4200: read
// DUT field 2 in bits 8 and 9, active bit 14.
void LM_Phapi::SetSingleSktMode(uint16_t dut)
{
    LM_Phapi& self = theLM_Phapi;
    if (dut > 4) {
        ExceptionThrow(39, __LINE__, kFile, nullptr);
        return;
    }
    self.m_DUTStatusReg_p.set_bits(kR5SingleSocket);
    uint16_t r6 = static_cast<uint16_t>(self.m_DUTCtrlReg_p.read() & ~(kR6ReadDut | kR6ActiveMask));
    if (dut >= 1)
        r6 = static_cast<uint16_t>(r6 | ((dut - 1) << 8) | (1u << (11 + dut)));
    self.m_DUTCtrlReg_p.write(r6);
}

void LM_Phapi::SetNandLegacyMode(bool on) { set_or_clear(theLM_Phapi.m_NandModeReg_p, kR26Legacy, on); }
void LM_Phapi::EnableHWByteSwap(bool on) { set_or_clear(theLM_Phapi.m_DUTCtrlReg_p, kR6ByteSwap, on); }
void LM_Phapi::SetGNGWSBit(bool on) { set_or_clear(theLM_Phapi.m_DUTStatusReg_p, kR5GangWS, on); }
void LM_Phapi::ScopePinSet(bool on) { set_or_clear(theLM_Phapi.m_ScopeReg_p, kScopePin, on); }

// While hardware byte swap is on, the shift stays on even if false is passed. Byte swap is read at
// the time of the call, and EnableHWByteSwap does not touch the shift, so change the swap first
// and then call this.
void LM_Phapi::EnableAddressShift(bool on)
{
    LM_Phapi& self = theLM_Phapi;
    bool byte_swap = (self.m_DUTCtrlReg_p.read() & kR6ByteSwap) != 0;
    set_or_clear(self.m_NandModeReg_p, kR26AddrShift, on || byte_swap);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    Reg16 reg = theLM_Phapi.m_NandModeReg_p;
    // Both shift bits are cleared first, so at most one is set afterwards: 0x0400 for mode 1,
    // 0x0002 for mode 0, neither for other modes.
    reg.clear_bits(kR26AddrShift32 | kR26AddrShift);
    if (mode == 1)
        reg.set_bits(kR26AddrShift32);
    else if (mode == 0)
        reg.set_bits(kR26AddrShift);
}

// Switching on releases the off bit and sets the frequency before the output is enabled; switching
// off goes the other way round and ignores freq. The frequency has to fit in 8 bits, or it would
// spill past bits 16 to 23.
void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq)
{
    LM_Phapi& self = theLM_Phapi;
    if (on) {
        self.m_Reg8_p.clear_bits(kR8OscOff);
        uint32_t r21 = self.m_OscCtrlReg_p.read();
        self.m_OscCtrlReg_p.write((r21 & ~kR21OscFreq) | (static_cast<uint32_t>(freq) << 16));
        self.m_DUTStatusReg_p.set_bits(kR5OscOn);
    } else {
        self.m_DUTStatusReg_p.clear_bits(kR5OscOn);
        self.m_Reg8_p.set_bits(kR8OscOff);
    }
}

uint16_t LM_Phapi::FPGAVerGet() { return static_cast<uint16_t>(theLM_Phapi.m_FPGAVerReg_p.read() & 0xFFFF); }
uint32_t LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_SingleSktBase_p; }
uint32_t LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_GangSktBase_p; }

// Bit s of the mask selects record s, which is overwritten, so a record holds only the latest
// failure. Sockets outside the mask keep theirs.
void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t address)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if (mask & (1u << s)) {
            theLM_Phapi.m_SktFailStatus[s].op = op;
            theLM_Phapi.m_SktFailStatus[s].address = address;
        }
}

// An index out of range raises an exception before op and address are written, so they hold
// nothing new in that case.
void LM_Phapi::SocketFailStatusGet(int socket_index, AlgorithmTypes::DEV_OP_E& op, uint64_t& address)
{
    if (socket_index < 0) {
        ExceptionThrow(32, __LINE__, kFile, "assert failed: nDUT>=0");
        return;
    }
    if (socket_index >= MAX_SOCKET_NUM) {
        ExceptionThrow(32, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
        return;
    }
    op = theLM_Phapi.m_SktFailStatus[socket_index].op;
    address = theLM_Phapi.m_SktFailStatus[socket_index].address;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (auto& rec : theLM_Phapi.m_SktFailStatus) {
        rec.op = AlgorithmTypes::NOOP;
        rec.address = 0;
    }
}

// A full table drops the callback with only a debug message. A callback added after initialisation
// is stored but not called here.
void LM_Phapi::InitCallbackSet(void (*callback)())
{
    if (nNumInitCB >= kMaxInitCallbacks) {
        kern::dbg_printf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = callback;
}

// Milliseconds since the clock started. A wrap shows only as a reading lower than the last one, so
// this must be called at least once in each period of about 71 minutes; a wrap that passes between
// calls unnoticed is lost.
uint32_t LM_Phapi::ClockMS()
{
    // The runtime's clock is a 32-bit microsecond count: each wrap found
    // adds 2^32 us, i.e. 4,294,967 ms.
    static uint32_t last_us = 0;
    static uint32_t wraps = 0;
    uint32_t now = kern::clock_us();
    if (now < last_us)
        ++wraps;
    last_us = now;
    // After one wrap, a reading of 5000 us gives 5 + 4294967 = 4294972 ms.
    return now / 1000u + wraps * 4294967u;
}

// ---- Free wrappers ----------------------------------------------------------

namespace {
// Without a registered host Initialize returns at once and the flag stays false, so each wrapper
// call tries again until one is there.
void ensure_initialized()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
}
} // namespace

uint16_t ActiveDUTMaskGet()
{
    ensure_initialized();
    return LM_Phapi::ActiveDUTMaskGet();
}

uint16_t ActiveSocketMaskGet()
{
    ensure_initialized();
    return LM_Phapi::ActiveSocketMaskGet();
}

void ScopePinSet(bool on)
{
    ensure_initialized();
    LM_Phapi::ScopePinSet(on);
}

int SysEvtChk()
{
    ensure_initialized();
    // With no host registered there is no one to ask, and the answer is 0.
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

uint32_t SingleSktBaseAddrGet()
{
    ensure_initialized();
    return LM_Phapi::SingleSktBaseAddrGet();
}

uint32_t GangSktBaseAddrGet()
{
    ensure_initialized();
    return LM_Phapi::GangSktBaseAddrGet();
}
