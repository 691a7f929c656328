// The host-facing algorithm classes: the root class with the host link
// and the supplies, and the flash class with the operations the host calls.
//
// The host holds an OLAlgorithm pointer (the FlashAlg view of the object) and
// calls these virtual operations directly. Every default of FlashAlg raises
// code 33 (operation not supported) through the host and returns the value a
// host expects from an operation that did not run.
#pragma once

#include <cstdint>

#include "include/AlgorithmTypes.h"
#include "include/DevParms.h"
#include "include/ProgAPI.h"

class OLAlgorithm : public AlgorithmTypes {
public:
    OLAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    OLAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type);
    OLAlgorithm(const OLAlgorithm&) = delete;
    OLAlgorithm& operator=(const OLAlgorithm&) = delete;

    virtual void ProgApiPtrSet(ProgAPI* api);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms();
    virtual DEVPINS* GetDevPins();
    // The stored type word: ALGO_TYPE_E in bits 0-15, ALGO_TYPE_POOL_PLACED in bit 31.
    virtual uint32_t AlgoTypeGet();
    virtual PROG_API_TYPE_E APITypeGet();
    virtual void PowerUp();
    virtual void PowerDown();

    // Destroys an object the frame built, by its type (signal 4). NULL does nothing.
    static void AlgorithmDestruct(OLAlgorithm* p);

    static constexpr uint32_t kAlgoTypeMask = 0xFFFF;

protected:
    // Objects are destroyed through AlgorithmDestruct only: a pool-placed
    // object must not reach operator delete.
    virtual ~OLAlgorithm();

    ProgAPI* m_progapi_p = nullptr;
    DEVPARMS* m_devparms_p;
    DEVPINS* m_devpins_p;
    uint32_t m_algo_type; // see AlgoTypeGet
    PROG_API_TYPE_E m_progapi_type;
    // Host values read at Initialize; the engine uses the last two (the
    // compare-data register and the address of the compare-mask register).
    uint32_t m_SktInfo1 = 0;
    uint32_t m_GangSktBase1 = 0;
    uint32_t m_SktInfo2 = 0;
    uint32_t m_GangSktBase2 = 0;
    uint32_t m_SktInfo3 = 0;
    uint32_t m_GangSktBase3 = 0;
    uint32_t m_AuxRegPtr = 0;
    uint32_t m_AuxValue = 0;
};

class FlashAlg : public OLAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type = ALGO_TYPE_FLASH,
             PROG_API_TYPE_E api_type = PROG_API_FLASH);

    void ProgApiPtrSet(ProgAPI* api) override;
    void Initialize() override;

    void PowerUp() override { RaiseUnsupported(__LINE__, kHeaderFile); }
    void PowerDown() override { RaiseUnsupported(__LINE__, kHeaderFile); }
    // 1 = the device answered as expected, 0 = failure.
    virtual int IDCheck() { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int BlankCheck() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int Erase() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int Program() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int Protect() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int Verify() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual DEVSECTORS* GetDevSectors();
    virtual uint32_t GetNumSectors();
    virtual int Read() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int Function1(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int Function2(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int Function3(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int Op1(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int Op2(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int Op3(void*, int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int EraseBlock(int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int ProgramBlock(int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    virtual int ProtectBlock(int) { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }

    static constexpr uint32_t kUnsupportedCode = 33;

protected:
    ~FlashAlg() override = default;

    // The "SFSPCFY: <field>" special features: each one the host has
    // overwrites that field of the device parameters (a 16-bit field takes the
    // low half). Posts the event-log lines of the step; returns whether any
    // was found. Needs the host copy.
    bool DevParmsOverridesApply();

    // Raises code 33 with no message through the host. Before a host is known
    // the frame prints the error instead, and the caller returns its default.
    void RaiseUnsupported(unsigned short line, const char* file) const;

    FlashProgAPI* m_flashapi_p = nullptr;
    DEVSECTORS* m_devsectors_p;

private:
    static constexpr const char* kHeaderFile = "..\\include\\FlashAlg.h";
};
