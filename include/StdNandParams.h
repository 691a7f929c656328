// The NAND engine's device description: geometry, control pins, the OTP area
// and the die table. Built into the device file, read by the engine.
#pragma once

#include <cstdint>

#include "include/DevParms.h"

// Geometry and settings, older form without control pins.
struct StdNandParams {
    uint32_t dev_blocks;      // blocks of the device
    uint32_t img_blocks;      // blocks of the programming range
    uint32_t pages_per_block;
    uint32_t blk_bad_max;     // maximum bad blocks per socket
    uint32_t main_words;      // page data, bus words
    uint32_t spare_words;     // page spare, bus words
    uint32_t ale_style;       // address-cycle style 0-7
    uint32_t read_timeout;    // polls
    uint32_t reset_timeout;   // polls
    const char* bbm_param_name; // feature selecting the scheme; NULL: "Bad block handling type"
    uint32_t sector_offset;
    uint8_t fpga_wait_states;
};

// Geometry, settings and control pins.
struct StdNandParamsPins {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_block;
    uint32_t blk_bad_max;
    uint32_t main_words;
    uint32_t spare_words;
    uint32_t ale_style;
    uint32_t read_timeout;
    uint32_t reset_timeout;
    PIN_NAME_E pin_we;
    PIN_NAME_E pin_oe;
    PIN_NAME_E pin_ale;
    PIN_NAME_E pin_cle;
    PIN_NAME_E pin_ce;
    PIN_NAME_E pin_se;
    const char* bbm_param_name;
    uint32_t sector_offset;
    uint8_t fpga_wait_states;
};

// One OTP page as the host sees it: host sector number and where it lies.
// A table of them ends with an all-zero entry.
struct NandOtpSector {
    uint32_t sector;
    uint32_t block;
    uint32_t page;
    uint32_t column; // byte column in the page
};

// The OTP area: its pages and the commands that reach them.
struct NAND_OTP_Info {
    static constexpr int kMaxEntryCmds = 8;
    static constexpr uint32_t kFlagReadConfirm = 0x1; // the read needs otp_read_confirm
    static constexpr uint32_t kFlagProgConfirm = 0x2; // the program needs otp_prog_confirm

    uint32_t num_otp_sectors;
    uint32_t otp_entry_cmd_count;
    uint8_t otp_entry_cmds[kMaxEntryCmds];
    uint32_t otp_flags;
    uint8_t otp_read_confirm;
    uint8_t otp_prog_confirm;
    NandOtpSector* otp_sectors;
};

// One die of a multi-die device.
struct NandDieInfo {
    uint32_t device_id;
    PIN_NAME_E pin_ce;
    uint32_t first_block;
    uint32_t last_block;
};
