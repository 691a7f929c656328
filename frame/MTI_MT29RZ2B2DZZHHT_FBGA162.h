// The one device this module programs: a NAND flash of 2048 blocks of 64
// pages (2048 data and 128 spare bytes a page, 8-bit bus, 1.80 V) with 30
// one-time-programmable pages, in a 162-ball package.
//
// The records are static and writable: the "SFSPCFY: " special features
// overwrite fields of _parms, and the change lasts until the module is
// unloaded. (They sit in a namespace because names beginning with an
// underscore are reserved at global scope.)
#pragma once

#include <array>
#include <cstdint>

#include "include/DevParms.h"
#include "include/StdNandParams.h"

namespace device {

constexpr uint32_t kPinCount = 162;
constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kPageBytes = 2048 + 128;
constexpr uint32_t kOtpSectors = 30;

extern DEVPARMS _parms;
// Entry k is package pin k + 1.
extern std::array<DEVPINS, kPinCount> _pins;
// The blocks, then the OTP pages, then an all-zero entry.
extern std::array<DEVSECTORGROUPS, 3> IntTovSectorGroups;
extern StdNandParamsPins alg_params;
extern NAND_OTP_Info nandotp_info;
// One entry per OTP page, then an all-zero entry.
extern std::array<NandOtpSector, kOtpSectors + 1> OTPSectors;
// The engine's default special-mark code list for 16-bit small-page parts.
extern std::array<uint16_t, 33> default_BBmark_16bitsmallpage;

} // namespace device
