// The frame's single service object between the algorithm and the
// programmer: the registered host API, cached FPGA register and socket window
// addresses, the controller board type, socket modes, per-socket failure
// records, the object pool, error raising and event-log posting.
//
// Everything is reached through static members (and the free wrappers at the
// end); the data lives in the one instance theLM_Phapi.
#pragma once

#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/HwReg.h"
#include "include/ProgAPI.h"

class BadBlockMgr;
class OLAlgorithm;

constexpr int MAX_SOCKET_NUM = 4;

class LM_Phapi {
public:
    struct SktFailStatus {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t address;
    };

    static constexpr unsigned kPoolBytes = 14336;
    static constexpr unsigned kPoolMaxLive = 13;
    static constexpr int kMaxInitCallbacks = 10;

    // Host link.
    static void LMRegisterAPI(FlashProgAPI* api);
    // Records the active scheme (the store BadBlockMgr::Initialize makes).
    static void RegisterAPI(BadBlockMgr* scheme) { m_BBMgr_p = scheme; }
    static void Initialize();

    // Controller board and FPGA bus.
    static void SetFPGAAccessWS(int ws);
    static uint16_t ActiveDUTMaskGet();
    static uint16_t ActiveSocketMaskGet();
    static bool ActiveReadDUTGet(uint16_t* dut);
    static bool ActiveReadSocketGet(uint16_t* socket);
    static void SetGangSktMode(uint16_t mask);
    static void SetSingleSktMode(uint16_t dut);
    static void SetNandLegacyMode(bool on);
    static void EnableHWByteSwap(bool on);
    static void SetGNGWSBit(bool on);
    static void ScopePinSet(bool on);
    static void EnableAddressShift(bool on);
    static void Set32BitAddressShift(int mode);
    static void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    static uint16_t FPGAVerGet();
    static uint32_t SingleSktBaseAddrGet();
    static uint32_t GangSktBaseAddrGet();

    // Per-socket failure records (socket index 0-3).
    static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, uint8_t mask, uint64_t address);
    static void SocketFailStatusGet(int socket_index, AlgorithmTypes::DEV_OP_E& op, uint64_t& address);
    static void SocketFailStatusClear();

    static void InitCallbackSet(void (*callback)());
    static uint32_t ClockMS();

    // Pool: a stack of at most 13 live blocks in 14,336 bytes, freed in
    // reverse order of allocation.
    static void* AlignedBufGet(unsigned size);
    static void AlignedBufFree(void* p);

    // Raises through the host; without a registered host the error is printed.
    static void ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message);

    // Static data.
    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    static BadBlockMgr* m_BBMgr_p;
    static OLAlgorithm* m_OLAlg_p;
    static void (*InitializeCallBacks[kMaxInitCallbacks])();
    static int nNumInitCB;

    // Instance data (theLM_Phapi).
    uint32_t m_FPGAAccessWS = 8;
    uint32_t m_BoardType = 0;
    Reg16 m_DUTCtrlReg_p;
    Reg16 m_DUTStatusReg_p;
    Reg32 m_Reg8_p;
    Reg32 m_OscCtrlReg_p;
    Reg16 m_NandModeReg_p;
    Reg32 m_FPGAVerReg_p;
    Reg16 m_ScopeReg_p;
    uint32_t m_SingleSktBase_p = 0;
    uint32_t m_GangSktBase_p = 0;
    uint32_t m_AuxReg_p = 0;
    uint32_t m_AuxValue = 0;
    bool m_bDebugToEvtLog = false;
    SktFailStatus m_SktFailStatus[MAX_SOCKET_NUM] = {};
};

extern LM_Phapi theLM_Phapi;

// Free wrappers: each initialises LM_Phapi first when it is not yet initialised.
uint16_t ActiveDUTMaskGet();
uint16_t ActiveSocketMaskGet();
void ScopePinSet(bool on);
int SysEvtChk();
uint32_t SingleSktBaseAddrGet();
uint32_t GangSktBaseAddrGet();

// Raises through the host (initialising LM_Phapi when needed).
void ExcErrorMsg(unsigned code, unsigned short line, const char* file, const char* message);

// Posts text as event-log lines: split at LF (or CR where no LF remains),
// pieces of at most 85 characters, empty lines dropped.
void Post2EvtLog(const char* text);
// Formats (bounded to 999 characters) to the event log when "Debug Messages in
// Eventlog" is set, else to the kernel's debug output. Returns the length.
int kv_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Debug register of allocations.
void AddMallocInfo(uintptr_t address, uint32_t line, const char* file);
void RemoveMallocInfo(uintptr_t address);
void DumpMallocInfo();
