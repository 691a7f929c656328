// Device records the host reads through the algorithm object: the device
// parameters, the package pin map and the sector layout. They live in memory
// only (the host and the module share the address space), so the structs are
// the records; nothing here is written to a device or a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "include/AlgorithmTypes.h"

// Device parameters (84 bytes). The host_field_* words belong to the host;
// the module never reads them. Supply levels are in 10 mV units.
struct DEVPARMS {
    uint32_t host_field_1;
    uint32_t adapter_id;
    uint8_t host_field_2[2];
    uint16_t manufacturer_id;
    uint16_t device_id;
    uint8_t data_width; // bus width in bits
    uint8_t host_field_3;
    uint8_t host_field_4[2];
    uint8_t host_field_5[2];
    uint32_t num_sectors;
    uint16_t pin_count;
    uint16_t voltage_vcc;
    uint16_t voltage_vpp;
    uint16_t voltage_vih;
    uint16_t voltage_ref;
    uint16_t host_field_6;
    uint32_t erase_timeout; // polls
    uint32_t prog_timeout;  // polls
    uint32_t host_field_7;
    uint32_t reserved1; // flag words read by the engine
    uint32_t reserved2;
    uint32_t reserved3;
    uint32_t reserved4;
    uint16_t voltage_vcc_high;
    uint16_t voltage_vpp_high;
    uint16_t voltage_vih_high;
    uint16_t voltage_vcc_low;
    uint16_t voltage_vpp_low;
    uint16_t voltage_vih_low;
    uint16_t voltage_vcc_prog;
    uint16_t voltage_vpp_prog;
    uint16_t voltage_vih_prog;
};
static_assert(sizeof(DEVPARMS) == 84);
static_assert(offsetof(DEVPARMS, num_sectors) == 20);
static_assert(offsetof(DEVPARMS, erase_timeout) == 36);
static_assert(offsetof(DEVPARMS, reserved1) == 48);
static_assert(offsetof(DEVPARMS, voltage_vih_prog) == 80);

// One entry of the package pin map; entry k describes package pin k + 1.
struct DEVPINS {
    uint32_t signal;   // PIN_NAME_E
    uint32_t pin_type; // 0 not connected, 1 control input, 4 data, 10 supply, 11 ground
};

// One group of equal sectors as the host sees the device; a table of groups
// ends with an all-zero entry.
struct DEVSECTORGROUPS {
    uint64_t start_addr;
    uint32_t sector_size;
    uint32_t sector_count;
};

// The older per-sector record (first and last byte address of one sector).
struct DEVSECTORS {
    uint32_t start_addr;
    uint32_t end_addr;
};

// 64-bit device parameters. No device of this module has them; the algorithm
// classes only pass the pointer on.
struct DEVPARMS_64;
