// StdNand: power-up with identification and the scheme's power-up
// notifications, power-down with the re-scan, and the device primitives every
// operation uses (reset, busy wait, command and address cycles, die
// switching, block translation, on-die ECC).
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "include/Kernel.h"

namespace {

// Programmer pins driven around power-up.
constexpr uint32_t kPinPowerStage = 12;
constexpr uint32_t kPin179 = 179;

} // namespace

// ---------------------------------------------------------------------------
// Power-up

void StdNand::PowerUp()
{
    kern::dbg_printf("StdNand::PowerUp()\n");
    SetUpPrePowerUp();
    const DEVPARMS& parms = Parms();
    if (parms.reserved4 & 0x80000000u) {
        m_flashapi_p->VihSet(parms.voltage_vih, 0);
        m_flashapi_p->VccSet(parms.voltage_vcc, 0);
    } else {
        m_flashapi_p->VccSet(parms.voltage_vcc, 0);
        m_flashapi_p->VihSet(parms.voltage_vih, 0);
    }
    m_flashapi_p->VppSet(parms.voltage_vpp, 1);
    SetUpPostPowerUp();
    m_VCStreamPos = ~uint64_t{0};
}

int StdNand::SetUpPrePowerUp()
{
    kern::dbg_printf("StdNand::SetUpPrePowerUp\n");
    // Power-up needs everything Initialize builds; one that raised part-way
    // leaves the die table or the mark page unset.
    if (!m_bInitialized) {
        Raise(553, __LINE__, "Initialization failed");
        return 1;
    }
    m_FirstOpFlags = 0xFF;
    m_DisabledDutMask = 0;
    m_ChipEccState = 0xF0;
    for (int s = 0; s < kSockets; ++s) {
        m_pdwErrorBitsAllowLeftInBlock[s] = 0xFFFFFFFFu;
        m_pErrorBitsAllowLeftPerChip[s] = static_cast<int32_t>(m_ErrBitsPerChip);
        for (uint32_t& count : m_BitErrStats[s])
            count = 0;
    }
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

    SetUpHardware();

    if (m_flashapi_p->PinAvailChk(m_pinSE))
        m_flashapi_p->PinLevelSet(m_pinSE, 0, 0, 0);
    m_flashapi_p->PinLevelSet(kPinPowerStage, 0, 0, 0);
    if (!AdapterWithoutPin179(Parms().adapter_id))
        m_flashapi_p->PinLevelSet(kPin179, 0, 0, 0);
    CeHigh();
    return 0;
}

int StdNand::SetUpPostPowerUp()
{
    kern::dbg_printf("StdNand::SetUpPostPowerUp\n");
    Spin(10000);
    SwitchToDie(0);
    m_flashapi_p->PinLevelSet(kPinPowerStage, 1, 0, 0);
    if (!AdapterWithoutPin179(Parms().adapter_id))
        m_flashapi_p->PinLevelSet(kPin179, 0, 0, 0);
    CeHigh();
    m_flashapi_p->PowerFlagSet(1);
    kern::delay(10);

    if (ResetDevice()) {
        Raise(553, __LINE__, "Unknown error calling ResetDie");
        return 1;
    }
    if (!m_bCloseSafetyIDCheck)
        IDCheckLoop(256);
    m_bb_mgr_p->ResetVariantBeforeBBScan();
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p)) {
        Raise(553, __LINE__, "Unknown error calling BadBlockMemUpdate");
        return 1;
    }

    m_BlocksToMarkBadRet =
        m_bb_mgr_p->GetBlocksToMarkBad(m_NewBadBlkCount_p, m_NewBadBlkList_p, m_BBMarkPageBuf_p, &m_NumNewBadBlkPages);
    if (m_BlocksToMarkBadRet != 2) {
        if (m_InitialBadBlockInfo_p) {
            Raise(553, __LINE__, "Memory Leak Detected");
            return 1;
        }
        m_InitialBadBlockInfo_p = new uint8_t[m_DevBlocks];
        std::memcpy(m_InitialBadBlockInfo_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (uint32_t b = 0; b < m_DevBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b)) {
            Raise(553, __LINE__, "Unknown error calling ReportBadBlock");
            return 1;
        }
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify()) {
        Raise(553, __LINE__, "unexpected number or position of bad blocks see eventlog");
        return 1;
    }
    if (ResetDevice()) {
        Raise(553, __LINE__, "Unknown error calling ResetDie");
        return 1;
    }
    return PreProgVeriBlocksFlagRestore();
}

// ---------------------------------------------------------------------------
// Identification

int StdNand::IDCheck()
{
    kern::dbg_printf("StdNand::IDCheck()\n");
    SwitchToDie(0);
    for (uint32_t d = 0; d < NumDies(); ++d) {
        SwitchToDie(d);
        if (!IDCheckNoDieSwitch(nullptr))
            return 0;
    }
    return ResetDevice() == 0 ? 1 : 0;
}

bool StdNand::IDCheckNoDieSwitch(const char* prefix)
{
    const DEVPARMS& parms = Parms();
    NANDHardwareAPI& hw = *m_NandAPI_p;
    CeLow();
    if (parms.reserved4 & 0x2) {
        Command(0x90);
        hw.AddrWriteSet(0, 0, 0, 0);
    }
    Command(0x90);
    hw.AddrWriteSet(0, 0, 0, 0);
    const uint16_t compare_mask = (parms.reserved2 & (1u << 24)) ? 0xFF00 : m_BBMarkCompMask;
    CompareSet(parms.manufacturer_id, compare_mask);

    bool pass = true;
    uint16_t mismatching = 0;
    uint16_t m = hw.m_GangSktBase_p.read();
    mismatching |= m;
    if (m && !MisCompare(IDCHECK, static_cast<uint8_t>(m), 0, parms.manufacturer_id))
        pass = false;
    if (pass) {
        hw.m_CompareReg_p.write(parms.device_id);
        m = hw.m_GangSktBase_p.read();
        mismatching |= m;
        if (m && !MisCompare(IDCHECK, static_cast<uint8_t>(m), 1, parms.device_id))
            pass = false;
    }
    if (!prefix && pass) {
        for (uint32_t i = 0; i < m_ExtraIDCount; ++i) {
            hw.m_CompareReg_p.write(m_ExtraIDs[i]);
            m = hw.m_GangSktBase_p.read();
            if (m && !MisCompare(IDCHECK, static_cast<uint8_t>(m), 0xED00 + i, m_ExtraIDs[i])) {
                pass = false;
                break;
            }
        }
    }
    if (prefix && mismatching) {
        char line[256];
        int length = std::snprintf(line, sizeof line, "%s", prefix);
        // Bit i is socket 4 - i; the list runs from socket 1 up.
        for (int bit = 3; bit >= 0; --bit)
            if ((mismatching & (1u << bit)) && length >= 0 && static_cast<size_t>(length) < sizeof line)
                length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "%d, ", 4 - bit);
        Post(line);
    }
    if (parms.reserved2 & (1u << 24))
        CompareMaskReg().write(m_BBMarkCompMask);
    return pass;
}

bool StdNand::IDCheckLoop(int n)
{
    SwitchToDie(0);
    CompareMaskReg().write(m_BBMarkCompMask);
    bool pass = true;
    for (uint32_t d = 0; d < NumDies() && pass; ++d) {
        SwitchToDie(d);
        for (int k = 0; k < n && pass; ++k) {
            pass = IDCheckNoDieSwitch("StdNand::IDCheckLoop(): failed on socket(s): ");
            if (pass && (Parms().reserved3 & 0x2) && ResetDie())
                pass = false;
            CeHigh();
        }
    }
    const bool reset_ok = ResetDevice() == 0;
    return pass && reset_ok;
}

// ---------------------------------------------------------------------------
// Reset, busy wait, command and address cycles

int StdNand::ResetDevice()
{
    int failed = 0;
    for (uint32_t d = 0; d < NumDies() && !failed; ++d) {
        SwitchToDie(d);
        failed |= ResetDie();
    }
    SwitchToDie(0);
    CeHigh();
    return failed;
}

int StdNand::ResetBeforePass(int fail_code)
{
    const int result = ResetDevice() ? fail_code : 0;
    return m_flashapi_p->SysEvtChk() ? kResultAborted : result;
}

int StdNand::ResetDie()
{
    CePulse();
    Command(0xFF);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
        return 1;
    static const uint32_t kBlockZero[kSockets] = {0, 0, 0, 0};
    const int result = BlkAddSet(0x00, true, 0, kBlockZero, 0, m_read_timeout, false);
    CeHigh();
    return result ? 1 : 0;
}

int StdNand::BusyWait(int polls, DEV_OP_E op, uint32_t address, bool report)
{
    if (polls <= 0)
        return 0;
    CompareSet(m_ReadyBitMask, static_cast<uint16_t>(~m_ReadyBitMask));
    Command(0x70);
    const uint16_t busy = PollStatus(static_cast<uint32_t>(polls));
    if (busy == 0 || !report)
        return 0;
    return MisCompare(op, static_cast<uint8_t>(busy), address, 0) ? 0 : 1;
}

int StdNand::BlkAddSet(uint8_t cmd, bool waitAndResume, uint32_t reportBlock, const uint32_t blocks[kSockets],
                       uint32_t page, uint32_t polls, bool rowOnly)
{
    const uint32_t address = DeviceAddrCompute(reportBlock, page);
    if (BusyWait(static_cast<int>(polls), READ, address, true))
        return 1;
    if ((m_bPreResetBeforeProgram && cmd == 0x80) || (m_bPreResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        CePulse();
        Command(0xFF);
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
            return 1;
    }
    if (m_AleStyle > 7)
        return 0;
    Command(cmd);
    if (Parms().reserved2 & (1u << 16))
        CePulse();
    AddressCycles(blocks, page, 0, rowOnly);
    if (!waitAndResume)
        return 0;
    if (BusyWait(static_cast<int>(polls), READ, address, true))
        return 1;
    Command(cmd);
    return 0;
}

int StdNand::BlkAddSet(uint8_t cmd, bool waitAndResume, uint32_t block, uint32_t page, uint32_t polls, bool rowOnly)
{
    // A scheme leaves the entries of blocks outside its range as it found them.
    uint32_t phys[kSockets] = {block, block, block, block}, die_block[kSockets], die[kSockets];
    BlockNumTranslate(block, phys, die_block, die);
    return BlkAddSet(cmd, waitAndResume, block, die_block, page, polls, rowOnly);
}

// ---------------------------------------------------------------------------
// Dies and block translation

bool StdNand::SwitchToDie(uint32_t die, const uint32_t dies[kSockets])
{
    if (NumDies() <= 1)
        return true;
    if (die >= NumDies() || !m_DieInfo_p)
        return false;
    uint32_t mask = 0xFF;
    if (dies) {
        mask = 0;
        for (int s = 0; s < kSockets; ++s)
            if (dies[s] == die)
                mask |= 1u << s;
        // A die no socket uses is not selected, and nothing changes.
        if (mask == 0)
            return false;
    }
    CeHigh();
    if (!SetDutsState(mask))
        return false;
    m_pinCE = m_DieInfo_p[die].pin_ce;
    CeLow();
    Parms().device_id = static_cast<uint16_t>(m_DieInfo_p[die].device_id);
    return true;
}

int StdNand::BlockNumTranslate(uint32_t block, uint32_t phys[kSockets], uint32_t dieBlock[kSockets],
                               uint32_t die[kSockets])
{
    uint32_t p[kSockets];
    if (block < m_bb_mgr_p->NumBlocksProgGet() || block < m_bb_mgr_p->NumBlocksReadGet()) {
        for (uint32_t& v : p)
            v = block;
        if (phys) {
            unsigned long translated[kSockets] = {block, block, block, block};
            m_bb_mgr_p->BlockNumTranslate(block, translated);
            for (int s = 0; s < kSockets; ++s)
                phys[s] = p[s] = static_cast<uint32_t>(translated[s]);
        }
    } else {
        for (int s = 0; s < kSockets; ++s)
            p[s] = phys ? phys[s] : block;
    }

    // No block beyond the device is ever addressed on a socket in the job:
    // its row address would wrap into another block. A read leaves a socket
    // without a physical block out of the block instead.
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < kSockets; ++s) {
        if ((active & (1u << s)) && p[s] == kNoPhysicalBlock && !m_bNoBlockLeftOut) {
            RaiseF(40, __LINE__, "Logical block %u has no physical block on socket %d", block, kSockets - s);
            return 0;
        }
        if ((active & (1u << s)) && p[s] >= m_DevBlocks && p[s] != kNoPhysicalBlock) {
            RaiseF(40, __LINE__, "Block %u of socket %d is beyond the device's %u blocks (logical block %u)", p[s],
                   kSockets - s, m_DevBlocks, block);
            return 0;
        }
    }

    const bool subtract_start = (Parms().reserved4 & (1u << 12)) != 0;
    for (int s = 0; s < kSockets; ++s) {
        uint32_t d = 0;
        uint32_t in_die = p[s];
        bool placed = false;
        for (uint32_t k = 0; k < NumDies() && m_DieInfo_p; ++k) {
            if (p[s] >= m_DieInfo_p[k].first_block && p[s] <= m_DieInfo_p[k].last_block) {
                d = k;
                in_die = subtract_start ? p[s] - m_DieInfo_p[k].first_block : p[s];
                placed = true;
                break;
            }
        }
        if (!placed)
            d = ~0u; // on no die: only a socket outside the job
        if (die)
            die[s] = d;
        if (dieBlock)
            dieBlock[s] = in_die;
    }
    return 1;
}

void StdNand::SetChipECC(uint8_t socketMask)
{
    if (socketMask == m_ChipEccState)
        return;
    NANDHardwareAPI& hw = *m_NandAPI_p;
    for (uint32_t d = 0; d < NumDies(); ++d) {
        SwitchToDie(d);
        CeLow();
        // A block loop changes the state before each block, while the last
        // page of the block before may still be programming: a device takes
        // no SET FEATURES while busy. Its program status stays for the next
        // page's status check.
        BusyWait(static_cast<int>(Parms().prog_timeout), PROGRAM, 0, false);
        Command(0xEF);
        hw.AddrWriteSet(0x90, 0x90, 0x90, 0x90);
        for (int byte = 0; byte < 4; ++byte) {
            uint16_t values[kSockets];
            for (int s = 0; s < kSockets; ++s)
                values[s] = (byte == 0 && (socketMask & (1u << s))) ? 0x08 : 0x00;
            DataWriteSet(values);
        }
        m_flashapi_p->DelayUs(1);
        Command(0xEE);
        hw.AddrWriteSet(0x90, 0x90, 0x90, 0x90);
        m_flashapi_p->DelayUs(1);
        (void)hw.m_GangSktBase_p.read();
        kern::dbg_printf("SetChipECC die%d, dut(0~3) value is 0x%X 0x%X 0x%X 0x%X\n", static_cast<int>(d),
                         m_FpgaRegs[0].read(), m_FpgaRegs[1].read(), m_FpgaRegs[2].read(), m_FpgaRegs[3].read());
        for (int k = 0; k < 3; ++k)
            (void)hw.m_GangSktBase_p.read();
    }
    m_ChipEccState = socketMask;
}

// ---------------------------------------------------------------------------
// Power-down

void StdNand::PowerDown()
{
    kern::dbg_printf("StdNand::PowerDown()\n");
    if (!m_bInitialized) {
        // Power-up was refused: no device was set up, there is nothing to
        // scan or clean up; the supplies go off all the same.
        m_flashapi_p->PinLevelSet(kPinPowerStage, 0, 0, 0);
        m_flashapi_p->PowerFlagSet(0);
        m_flashapi_p->VccSet(0, 0);
        m_flashapi_p->VppSet(0, 0);
        m_flashapi_p->VihSet(0, 1);
        return;
    }
    if (Feature("Debug Messages in Eventlog", 0)) {
        for (int s = 0; s < kSockets; ++s)
            PostF("BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", kSockets - s,
                  static_cast<int>(m_BitErrStats[s][0]), static_cast<int>(m_BitErrStats[s][1]),
                  static_cast<int>(m_BitErrStats[s][2]), static_cast<int>(m_BitErrStats[s][3]));
    }
    SwitchToDie(0);
    ResetDevice();

    uint8_t differing = 0;
    if (m_bCheckBBMarkInDataFile && m_flashapi_p->SysEvtChk() == 0 &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_BlocksToMarkBadRet != 2 && (m_BlocksToMarkBadRet == 1 || m_bReadSincePowerUp))
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
        m_bReadSincePowerUp = false;
        const uint8_t active = static_cast<uint8_t>(::ActiveDUTMaskGet());
        for (uint32_t b = 0; b < m_DevBlocks; ++b) {
            const uint8_t d = (m_SecondaryBadBlockInfo_p[b] ^ m_PrimaryBadBlockInfo_p[b]) & active;
            if (d) {
                PostF("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(b),
                      m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
                differing |= d;
            }
        }
    }
    if (differing)
        MisCompare(READ, differing, 0, 0);

    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_InitialBadBlockInfo_p;
    m_InitialBadBlockInfo_p = nullptr;
    std::memset(m_BBMarkPageBuf_p, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadBlkCount_p, m_NewBadBlkList_p);

    CeHigh();
    m_flashapi_p->PinLevelSet(kPinPowerStage, 0, 0, 0);
    Spin(1000);
    m_flashapi_p->PowerFlagSet(0);
    m_flashapi_p->VccSet(0, 0);
    m_flashapi_p->VppSet(0, 0);
    m_flashapi_p->VihSet(0, 1);
    // The stream engine and the state machine back in their resting state.
    if (m_NandAPI_p->SpeedUpInstalled())
        m_NandAPI_p->VC_Reset();
}
