// The simulated programmer's fixed bus address map. The same in every test and
// every job: the frame and the engine cache register addresses in module-wide
// state.
#pragma once

#include <cstdint>

namespace sim {

// Page D: the 64 KB page that holds FPGA register 4. The state-machine
// registers, page buffers and bit-error records sit at fixed offsets from it.
constexpr uint32_t kPageD = 0xFA100000u;
// Indexed FPGA register n (0-31), as FPGARegPtrGet hands them out.
constexpr uint32_t kFpgaRegBase = kPageD + 0x100u;
constexpr uint32_t FpgaRegAddress(int n) { return kFpgaRegBase + 4u * static_cast<uint32_t>(n); }
// Register 6's address with its low 16 bits replaced by 0x000C.
constexpr uint32_t kScopeReg = kPageD + 0x000Cu;

// Host windows and compare registers.
constexpr uint32_t kHostWindowBase = 0xFA300000u;
constexpr uint32_t kGangSktWindow = kHostWindowBase + 0x0000u;
constexpr uint32_t kSingleSktWindow = kHostWindowBase + 0x1000u;
constexpr uint32_t kCompareDataReg = kHostWindowBase + 0x2000u; // AuxRegPtrGet
constexpr uint32_t kCompareMaskReg = kHostWindowBase + 0x2004u; // AuxValueGet

// Internal register base of the processor (special register 638), with the
// memory controller's base and option registers behind it.
constexpr uint32_t kImmrBase = 0xF0000000u;
constexpr uint32_t kSprImmr = 638u;

// Fixed addresses the engine uses directly.
constexpr uint32_t kTimerCounter = 0xFA20099Cu;
constexpr uint32_t kMassStorageCtrl = 0xFA800218u;
constexpr uint32_t kVelocastPageRamCpu = 0xFA824000u;

} // namespace sim
