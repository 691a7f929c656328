// The host programming API: the host's object that the module receives in
// signal 3. Every operation is a virtual call on it, in this slot order.
// Supply levels are in 10 mV units; sockets are given by socket number (1-4).
// Hardware addresses are 32-bit bus addresses, reached through HwReg.h.
#pragma once

#include <cstdint>

#include "AlgorithmTypes.h"

class ProgAPI {
public:
    virtual ~ProgAPI() = default;

    // Supplies: level 0 switches the supply off.
    virtual void VccSet(uint16_t level, int settle) = 0;
    virtual void VppSet(uint16_t level, int settle) = 0;
    virtual void VihSet(uint16_t level, int settle) = 0;
    virtual void PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3 = 0, uint32_t arg4 = 0) = 0;
    // Nonzero: an abort is pending.
    virtual int SysEvtChk() = 0;
    virtual void PinModeSet(uint32_t pin, uint32_t mode, uint32_t idle_level) = 0;
    virtual void WaitUs(uint32_t count) = 0;
    virtual void DelayUs(uint32_t count) = 0;
    virtual uint32_t SktInfoGet() = 0;
    // Bus address of the gang-socket device window.
    virtual uint32_t GangSktBaseAddrGet() = 0;
    // Bus address of the compare-data register: the expected value of the next
    // gang-socket read.
    virtual uint32_t AuxRegPtrGet() = 0;
    // Bus address of the 16-bit compare-mask register.
    virtual uint32_t AuxValueGet() = 0;
    // Job parameter as text (18 = user data size in decimal bytes); NULL when absent.
    virtual const char* JobParamTextGet(int index) = 0;
    // Job parameter as integer (8 = byte order of 16-bit image data).
    virtual int32_t JobParamGet(int index) = 0;
    // Bus address of the single-socket device window.
    virtual uint32_t SingleSktBaseAddrGet() = 0;
    virtual void CtrlPinsAssign(int count, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle) = 0;
    // Nonzero answer: the failure is accepted and the job goes on.
    virtual uint8_t MisCompareReport(AlgorithmTypes::DEV_OP_E op, uint8_t socket_mask, uint64_t address,
                                     uint32_t data) = 0;
    // Lists: 0 erase; 1 program, verify, read and blank check; 2 protect.
    virtual int SectorSelGet(int list, uint32_t sector) = 0;
    virtual void SectorSelSet(int list, uint32_t sector, int selected) = 0;
    virtual void HWSettingSet(uint32_t value) = 0;
    // NULL when no memory is left.
    virtual void* MemAlloc(uint32_t size) = 0;
    virtual void MemFree(void* p) = 0;
    // Found: true, and *value is written; not found: *value is left alone.
    virtual bool SFValueGet(const char* name, uint32_t* value) = 0;
    // Found: true, and *text points at the value, valid for the whole job.
    virtual bool SFTextGet(const char* name, const char** text) = 0;
    virtual void EvtLogPost(const char* text) = 0;
    virtual bool PinAvailChk(uint32_t pin) = 0;
    // Ends the operation with that error; the host does not return to the caller.
    virtual void ExceptionThrow(uint32_t code, uint16_t line, const char* file, const char* message) = 0;
    // State 1 switches the socket on, 4 off.
    virtual void SocketStateSet(int socket, int state) = 0;
    // The host's record of the current operation; its first word is the operation code.
    virtual const uint32_t* CurrentOpGet() = 0;
    // 1 = active.
    virtual int SocketStateGet(int socket) = 0;
    // Stores the work space address through *address; returns its size in bytes.
    virtual uint32_t WorkSpaceGet(void** address) = 0;
    // Copies image bytes from the given image offset; returns the bytes delivered.
    virtual uint32_t ImageBufGet(uint64_t image_offset, void* buffer, uint32_t count) = 0;
    // 1 before command cycles, 2 before data cycles.
    virtual void BusPhaseSet(int phase) = 0;
    // Bus address of FPGA register `index`.
    virtual uint32_t FPGARegPtrGet(int index) = 0;
    virtual void BBScanFlagSet(int flag) = 0;
    virtual void PowerFlagSet(int flag) = 0;
    // Ends a run of SectorSelSet.
    virtual void SectorSelCommit(int a, int b, int c) = 0;
    // 1 = program job.
    virtual int JobTypeGet() = 0;
    // Velocast stream control: 1 query (state 1 = ready), 2 report the position
    // reached, 3 seek to *position. Zero answer: the request failed.
    virtual uint32_t MassStorageCtrl(uint32_t request, uint32_t* state, uint64_t* position, uint64_t extra) = 0;
};

// The flash view of the host object (PROG_API_FLASH).
class FlashProgAPI : public ProgAPI {
public:
    ~FlashProgAPI() override = default;
};
