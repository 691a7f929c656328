// Device records of the NAND flash this module programs, and AlgoCreate.
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"

#include "engine/StdNand_MT29FOTP.h"
#include "frame/lm_alg.h"

namespace device {

namespace {

constexpr uint32_t kPinTypeNone = 0;
constexpr uint32_t kPinTypeControl = 1;
constexpr uint32_t kPinTypeData = 4;
constexpr uint32_t kPinTypeSupply = 10;
constexpr uint32_t kPinTypeGround = 11;

// Package pin 3 carries control signal 190.
constexpr uint32_t kSignalPin3 = 190;

constexpr std::array<DEVPINS, kPinCount> PinsMake()
{
    std::array<DEVPINS, kPinCount> pins{};
    for (DEVPINS& p : pins)
        p = {PIN_NC, kPinTypeNone};
    auto set = [&pins](uint32_t package_pin, uint32_t signal, uint32_t type) { pins[package_pin - 1] = {signal, type}; };

    set(3, kSignalPin3, kPinTypeControl);
    set(4, PIN_CLE, kPinTypeControl);
    for (uint32_t pin : {5u, 8u, 12u})
        set(pin, PIN_VCC, kPinTypeSupply);
    set(14, PIN_ALE, kPinTypeControl);
    set(15, PIN_OE, kPinTypeControl);
    set(24, PIN_WE, kPinTypeControl);
    set(30, PIN_CE, kPinTypeControl);
    constexpr uint32_t kDataPins[8] = {28, 22, 29, 23, 6, 16, 26, 7}; // D0 to D7
    for (uint32_t bit = 0; bit < 8; ++bit)
        set(kDataPins[bit], PIN_D0 + bit, kPinTypeData);
    for (uint32_t pin : {19u, 33u, 43u, 45u, 51u, 88u, 98u, 132u, 142u, 144u})
        set(pin, PIN_GND, kPinTypeGround);
    return pins;
}

// OTP page i is host sector 2048 + i, page 2 + i of block 0.
constexpr std::array<NandOtpSector, kOtpSectors + 1> OtpSectorsMake()
{
    std::array<NandOtpSector, kOtpSectors + 1> sectors{};
    for (uint32_t i = 0; i < kOtpSectors; ++i)
        sectors[i] = {kBlocks + i, 0, 2 + i, 0};
    return sectors;
}

} // namespace

DEVPARMS _parms = {
    .host_field_1 = 1,
    .adapter_id = 0xB5F,
    .host_field_2 = {0x64, 0x00},
    .manufacturer_id = 0x2C,
    .device_id = 0xAA,
    .data_width = 8,
    .host_field_3 = 0,
    .host_field_4 = {0x11, 0x00},
    .host_field_5 = {0xFF, 0x00},
    .num_sectors = kBlocks + kOtpSectors,
    .pin_count = kPinCount,
    .voltage_vcc = 180,
    .voltage_vpp = 800,
    .voltage_vih = 175,
    .voltage_ref = 0,
    .host_field_6 = 0,
    .erase_timeout = 100000,
    .prog_timeout = 1800,
    .host_field_7 = 0x01000003,
    .reserved1 = 0x8000,
    .reserved2 = 1,
    .reserved3 = 0,
    .reserved4 = 0xC0,
    .voltage_vcc_high = 0,
    .voltage_vpp_high = 0,
    .voltage_vih_high = 0,
    .voltage_vcc_low = 0,
    .voltage_vpp_low = 0,
    .voltage_vih_low = 0,
    .voltage_vcc_prog = 0,
    .voltage_vpp_prog = 0,
    .voltage_vih_prog = 0,
};

constinit std::array<DEVPINS, kPinCount> _pins = PinsMake();

std::array<DEVSECTORGROUPS, 3> IntTovSectorGroups = {{
    {0, kPagesPerBlock * kPageBytes, kBlocks},
    {0x11000000, kPageBytes, kOtpSectors},
    {0, 0, 0},
}};

StdNandParamsPins alg_params = {
    .dev_blocks = kBlocks,
    .img_blocks = kBlocks,
    .pages_per_block = kPagesPerBlock,
    .blk_bad_max = 40,
    .main_words = 2048,
    .spare_words = 128,
    .ale_style = 5,
    .read_timeout = 10000,
    .reset_timeout = 10000,
    .pin_we = PIN_WE,
    .pin_oe = PIN_OE,
    .pin_ale = PIN_ALE,
    .pin_cle = PIN_CLE,
    .pin_ce = PIN_CE,
    .pin_se = static_cast<PIN_NAME_E>(0),
    .bbm_param_name = nullptr,
    .sector_offset = 0,
    .fpga_wait_states = 0,
};

constinit std::array<NandOtpSector, kOtpSectors + 1> OTPSectors = OtpSectorsMake();

NAND_OTP_Info nandotp_info = {
    .num_otp_sectors = kOtpSectors,
    .otp_entry_cmd_count = 2,
    .otp_entry_cmds = {0x30, 0x65},
    .otp_flags = NAND_OTP_Info::kFlagProgConfirm,
    .otp_read_confirm = 0x30,
    .otp_prog_confirm = 0x10,
    .otp_sectors = OTPSectors.data(),
};

std::array<uint16_t, 33> default_BBmark_16bitsmallpage = {2, 0, 0, 0, 0, 0, 15};

} // namespace device

OLAlgorithm* AlgoCreate()
{
    using namespace device;
    // The die table is built by the engine; the device has no 64-bit
    // parameters.
    StdNand_MT29FOTP* alg = StdNand_MT29FOTP::CreateObj(&_parms, _pins.data(), IntTovSectorGroups.data(),
                                                        &alg_params, &nandotp_info, nullptr, nullptr,
                                                        AlgorithmTypes::ALGO_TYPE_FLASH_PAGED, 0, 0, 0, 0, 0, false);
    if (alg == nullptr)
        return nullptr;
    // The host's view is the FlashAlg part, which lies behind the
    // AlgImagePaging part of the object.
    return static_cast<FlashAlg*>(alg);
}
