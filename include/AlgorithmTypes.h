// Enumerations shared by the host and every algorithm class.
#pragma once

#include <cstdint>

class AlgorithmTypes {
public:
    // Operation code of a failure report (MisCompareReport, socket failure records).
    enum DEV_OP_E : uint32_t {
        IDCHECK = 0,
        BLANKCHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        PROTECT = 4,
        VERIFY = 5,
        READ = 6,
        BADBLOCKINFO = 7,
        NOOP = 23,
    };

    // Low 16 bits of an algorithm's type word; bit 31 marks an object placed
    // in the frame's pool.
    enum ALGO_TYPE_E : uint32_t {
        ALGO_TYPE_GENERIC = 1,
        ALGO_TYPE_FLASH = 2,
        ALGO_TYPE_FLASH_PAGED = 5,
    };
    static constexpr uint32_t ALGO_TYPE_POOL_PLACED = 0x80000000u;

    enum ALG_SUPPORT_QUERY_E : uint32_t {
        ALG_SUPPORT_IMAGE_PAGING = 0,
        ALG_SUPPORT_VELOCAST = 2,
    };

    // 8-bit oscillator frequency code written to FPGA register 21 bits 16-23.
    enum OSC_FREQ_E : uint8_t {
        OSC_FREQ_DEFAULT = 0,
    };
};

enum PROG_API_TYPE_E : uint32_t {
    PROG_API_GENERIC = 1,
    PROG_API_FLASH = 2,
};

// Programmer pin or signal code: the control pins of the device records and
// the pins the host drives (PinLevelSet, PinModeSet, CtrlPinsAssign). Values
// other than the named ones are valid signals too.
enum PIN_NAME_E : uint32_t {
    PIN_VCC = 1,
    PIN_GND = 3,
    PIN_CE = 8,
    PIN_WE = 10,
    PIN_NC = 0x1F,
    PIN_D0 = 32, // D0 to D7: 32 to 39
    PIN_D7 = 39,
    PIN_A9 = 169,
    PIN_OE = 187,
    PIN_ALE = 188,
    PIN_CLE = 189,
};

// Level of a driven pin.
enum PIN_LEVEL_E : uint32_t {
    PIN_LEVEL_LOW = 0,
    PIN_LEVEL_HIGH = 1,
};
