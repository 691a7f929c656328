// NANDHardwareAPI: the engine's only door to the programmer's FPGA. It caches
// the addresses of the FPGA registers it uses, learns the FPGA kind, programs
// the page state machine's geometry, runs the register and page-RAM
// self-tests on accelerated FPGAs, assigns the control pins and issues the
// CPU-driven command, address and data cycles on all sockets at once, with
// per-socket compare masks and bit-error counts.
//
// Every register is a bus address held in a Reg16/Reg32 handle. Socket index
// s (0-3) is bit s of every mask.
#pragma once

#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/HwReg.h"
#include "include/ProgAPI.h"

// What the engine hands SM_InitNandParameters.
struct NAND_API_PARMS {
    uint32_t PageSize;     // bus words per page (data and spare)
    uint32_t NumAddrBytes; // address cycles: 3, 4 or 5
    uint32_t DataWidth;    // bus width in bits: 8 or 16
    uint32_t WaitStates;   // FPGA wait states of the state machine
    uint8_t TwoByteReadCmd;
    uint32_t uSdelayBusyPoll; // delay before busy polling, microseconds
};

// Register-4 bit of a pin driven through register 4 (pins 0xA0-0xBF), else 0.
uint32_t GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
public:
    static constexpr uint32_t VC_PAGE_RAM_SIZE = 0x4800;

    // Placed in the frame's pool; DeleteObj runs the destructor and pops the
    // pool entry.
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    // Restores the hardware defaults, which may raise through the host.
    virtual ~NANDHardwareAPI() noexcept(false);

    // 1 when api is null (nothing else done), else 0; failures are raised.
    int Initialize(FlashProgAPI* api, bool adapter_listed);
    void SM_InitNandParameters(const NAND_API_PARMS* parms);
    void SetFPGADefaults();
    void RestoreHWDefaults();
    void FPGARegisterTest();
    void FPGATest_BRAM();

    bool SpeedUpInstalled() const { return m_bSpeedUp; }
    bool IsVCSupported() const { return m_VCRevision >= 2 || m_FPGAVersion == 0xF117; }
    bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_FPGARevision >= 5; }
    void ExceptionThrow(unsigned code, uint16_t line, const char* file, const char* message);

    // Control pins and CPU-driven bus cycles.
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, uint8_t socket_bits);
    void ExtPinEnable(bool enable);
    void SetDataPins(uint16_t value, bool write);
    void SetCLE(bool on);
    void SetALE(bool on);
    // One address cycle in which socket index s receives value s.
    void AddrWriteSet(uint16_t s0, uint16_t s1, uint16_t s2, uint16_t s3);
    // One command cycle on every socket.
    void CommandCycle(uint8_t command)
    {
        SetCLE(true);
        m_GangSktBase_p.write(command);
        SetCLE(false);
    }
    void DataWriteBuff8(const uint8_t* data, uint32_t count);
    void DataWriteBuff16(const uint16_t* data, uint32_t count);
    // OR of the mismatch masks of all reads.
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t count);
    uint16_t DataCompareBuff16(const uint16_t* data, uint32_t count);
    // Bit-error counting compare: the mask of sockets whose count of differing
    // bits exceeds `allowed`. first_fail[s] gets element | count << 24 when
    // socket s first goes over; counts[s] the final count (8-bit form only).
    uint16_t DataCompareBuff8(const uint8_t* data, uint32_t count, int allowed, uint32_t* first_fail, int* counts);
    uint16_t DataCompareBuff16(const uint16_t* data, uint32_t count, int allowed, uint32_t* first_fail);

    // ---- Page state machine ----------------------------------------------
    // Page buffers A and B alternate: the CPU loads one while the machine
    // programs or compares the other; a page's result is collected just
    // before the next page starts.
    void SM_Clear();
    // The five address-cycle words of the next page (byte s of word k is
    // socket index s's k-th cycle) into the address buffer of A or B.
    void SM_SetNandAddr(const uint32_t* addr_words, bool buffer_b);
    void SM_SetInterleavedVerify(bool on);
    // Gives the bus to the state machine (data mask, switch mask, pin mode),
    // with the page-RAM multiplexer and the data input.
    void SM_SetSwitchMask(int bram_mux, int data_input);
    // Returns the bus to the CPU.
    void SM_ResetSwitchMask();
    // For a pass left by a raised error: lets a running transfer end (a
    // bounded wait), returns the bus to the CPU and the page RAM to rest.
    // Raises nothing.
    void SM_Abandon();
    // `count` bytes into page buffer A or B, in whole 32-bit words; the last
    // word is padded, never read past the source.
    void CopyData2BRAM(const uint8_t* data, bool buffer_b, uint32_t count);
    void SM_DataWriteBuff8(uint32_t words, bool buffer_b);
    int SM_DataCompareBuff8(uint32_t words, bool buffer_b, bool first_form);
    // Failure bytes: bit s (and bit 4 + s on a time-out) for socket index s;
    // 0xFF when the machine itself timed out.
    uint16_t SM_ProgData_GetResult();
    uint16_t SM_VerData_GetResult();
    // The bit-error count register; with bit-error records (and a per-sector
    // limit) also adds each socket's errors per sector into `histogram`
    // (histogram[sector][socket index], kErrBitSectors entries, cleared by the
    // caller).
    static constexpr uint32_t kErrBitSectors = 16;
    uint32_t GetBitErrStatus(uint8_t (*histogram)[4], uint16_t main_bytes, uint16_t spare_bytes);

    // ---- Velocast mass-storage path ---------------------------------------
    void SD_MassStorageLoad(bool buffer);
    void SD_MassStorageLoad(int units);
    void SD_MassStorageSetNumPages(int units);
    void SD_MassStorageWaitDone();
    void VC_MassStorageSetBRAMAddr(uint32_t byte_address);
    void VC_MassStorageSetAddrWrapMode(int on);
    int VC_MassStorageGetCurrentBRAMBuffer();
    void VC_DataInputSel(int select);
    void VC_SetBRAM_Mux(int mux);
    // Copies `bytes` from the CPU's view of the page RAM, from `byte_address`
    // on (wrapping), into `dest` in memory order.
    void VC_CopyBRAMBuffer(uint8_t* dest, uint32_t bytes, uint32_t byte_address, bool set_counts);
    // Starts the state machine on a page in the page RAM: program (3), or a
    // compare (1, 5).
    void VC_StartOp(AlgorithmTypes::DEV_OP_E op, uint32_t words, uint32_t byte_address, bool first_form,
                    bool set_counts, bool buffer_b);
    void VC_Reset();

    // Register map (addresses fetched from the host once).
    Reg16 m_SingleSktBase_p;
    Reg16 m_GangSktBase_p;
    Reg16 m_CompareReg_p;
    Reg32 m_CtrlReg_p;
    Reg16 m_AddrReg_p[4];
    Reg16 m_DutDataReg_p[4];
    Reg16 m_AddrCycleReg_p;
    Reg16 m_NandModeReg_p;
    Reg16 m_PinRouteReg_p;
    Reg32 m_Reg8_p;
    Reg16 m_Reg9_p;
    Reg16 m_DUTStatusReg_p;
    Reg32 m_ExtPinReg_p;
    Reg32 m_FPGA_BRAM_p;
    Reg32 m_FPGA_AddrBuf_p;
    Reg32 m_FPGA_BRAM3_p;
    Reg32 m_SM_CTRL_REG;
    Reg32 m_SM_COUNT_REG;
    Reg32 m_SM_START_ADDR_REG;
    Reg32 m_SM_DATA_MASK_REG;
    Reg32 m_SM_SWITCH_MASK_REG;
    Reg32 m_SM_PIN_MODE_REG;
    Reg32 m_SM_PIN_SEL_REG;
    Reg32 m_SM_COMP_Q_REG;
    Reg32 m_SM_BITERR_REG;
    Reg32 m_ErrBRecord_p;
    Reg32 m_SM_BUSYWAIT_REG;
    Reg32 m_MS_CTRL_REG;
    Reg32 m_MS_Reg_p[8];
    Reg32 m_MS_BRAM_ADDR_REG;
    Reg32 m_SM_BRAM_ADDR_REG;

    uint32_t m_PageRamHalf = 0;
    uint32_t m_DataMask = 0;
    uint32_t m_SwitchMask = 0;
    uint32_t m_PinModeFlags = 0;
    uint32_t m_AleBit = 0;
    uint32_t m_CleBit = 0;
    uint32_t m_Buf2Start = 0;
    FlashProgAPI* m_flashapi_p = nullptr;
    PIN_NAME_E m_pinCE{}, m_pinWE{}, m_pinOE{}, m_pinALE{}, m_pinCLE{};
    uint16_t m_FPGAVersion = 12;
    uint8_t m_FPGARevision = 0;
    uint8_t m_VCRevision = 0;
    uint8_t m_DataWidth = 8;
    bool m_bAdapterListed = false;
    bool m_bSpeedUp = false;
    uint8_t m_ErrBitsAllowedPerSector = 0;
    uint8_t m_ErrBitsSectorStructure = 0;

private:
    NANDHardwareAPI() = default;
    // Velocast FPGAs keep their page buffers in the page RAM and take a
    // page's start from the page-RAM start register, whatever their revision.
    bool IsVelocastFPGA() const { return m_FPGAVersion == 0xF112 || m_FPGAVersion == 0xF117; }
    Reg32 PageBuffer(bool buffer_b) const;
    void StartTransfer(uint32_t words, bool buffer_b, uint32_t start_bit);
    void SM_ResetPulse();
    uint16_t SM_Result(uint32_t polls, const char* who);
    uint16_t CountingCompare(const void* data, bool wide, uint32_t count, int allowed, uint32_t* first_fail,
                             int counters[4]);
    void PostLine(const char* text);
};
