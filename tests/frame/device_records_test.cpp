// The device records: the layout the host sees, the pin map, the OTP table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"

using namespace device;

TEST(DeviceRecords, SectorGroupsCoverBlocksThenOtpPages)
{
    const DEVSECTORGROUPS& blocks = IntTovSectorGroups[0];
    const DEVSECTORGROUPS& otp = IntTovSectorGroups[1];
    EXPECT_EQ(blocks.start_addr, 0u);
    EXPECT_EQ(blocks.sector_size, 139264u); // 64 pages of 2176 bytes
    EXPECT_EQ(blocks.sector_count, 2048u);
    EXPECT_EQ(otp.sector_size, 2176u);
    EXPECT_EQ(otp.sector_count, 30u);
    // The OTP pages start right after the last block.
    EXPECT_EQ(otp.start_addr, uint64_t{blocks.sector_count} * blocks.sector_size);
    EXPECT_EQ(otp.start_addr, 0x11000000u);
    // The table ends with an all-zero entry.
    EXPECT_EQ(IntTovSectorGroups[2].start_addr, 0u);
    EXPECT_EQ(IntTovSectorGroups[2].sector_size, 0u);
    EXPECT_EQ(IntTovSectorGroups[2].sector_count, 0u);

    EXPECT_EQ(_parms.num_sectors, 2078u);
    EXPECT_EQ(_parms.num_sectors, blocks.sector_count + otp.sector_count);
}

TEST(DeviceRecords, DeviceParameters)
{
    EXPECT_EQ(_parms.host_field_1, 1u);
    EXPECT_EQ(_parms.adapter_id, 0xB5Fu);
    EXPECT_EQ(_parms.host_field_2[0], 0x64);
    EXPECT_EQ(_parms.manufacturer_id, 0x2C);
    EXPECT_EQ(_parms.device_id, 0xAA);
    EXPECT_EQ(_parms.data_width, 8);
    EXPECT_EQ(_parms.host_field_4[0], 0x11);
    EXPECT_EQ(_parms.host_field_5[0], 0xFF);
    EXPECT_EQ(_parms.pin_count, 162);
    EXPECT_EQ(_parms.voltage_vcc, 180);
    EXPECT_EQ(_parms.voltage_vpp, 800);
    EXPECT_EQ(_parms.voltage_vih, 175);
    EXPECT_EQ(_parms.voltage_ref, 0);
    EXPECT_EQ(_parms.erase_timeout, 100000u);
    EXPECT_EQ(_parms.prog_timeout, 1800u);
    EXPECT_EQ(_parms.host_field_7, 0x01000003u);
    EXPECT_EQ(_parms.reserved1, 0x8000u);
    EXPECT_EQ(_parms.reserved2, 1u);
    EXPECT_EQ(_parms.reserved3, 0u);
    EXPECT_EQ(_parms.reserved4, 0xC0u);
    const uint16_t levels[] = {_parms.voltage_vcc_high, _parms.voltage_vpp_high, _parms.voltage_vih_high,
                               _parms.voltage_vcc_low,  _parms.voltage_vpp_low,  _parms.voltage_vih_low,
                               _parms.voltage_vcc_prog, _parms.voltage_vpp_prog, _parms.voltage_vih_prog};
    for (uint16_t level : levels)
        EXPECT_EQ(level, 0);
}

TEST(DeviceRecords, PinMap)
{
    struct Expected {
        uint32_t pin, signal, type;
    };
    const Expected listed[] = {
        {3, 190, 1},  {4, 189, 1},  {5, 1, 10},   {8, 1, 10},   {12, 1, 10},  {14, 188, 1}, {15, 187, 1},
        {24, 10, 1},  {30, 8, 1},   {28, 32, 4},  {22, 33, 4},  {29, 34, 4},  {23, 35, 4},  {6, 36, 4},
        {16, 37, 4},  {26, 38, 4},  {7, 39, 4},   {19, 3, 11},  {33, 3, 11},  {43, 3, 11},  {45, 3, 11},
        {51, 3, 11},  {88, 3, 11},  {98, 3, 11},  {132, 3, 11}, {142, 3, 11}, {144, 3, 11},
    };
    bool seen[kPinCount] = {};
    for (const Expected& e : listed) {
        SCOPED_TRACE("pin " + std::to_string(e.pin));
        EXPECT_EQ(_pins[e.pin - 1].signal, e.signal);
        EXPECT_EQ(_pins[e.pin - 1].pin_type, e.type);
        seen[e.pin - 1] = true;
    }
    for (uint32_t k = 0; k < kPinCount; ++k) {
        if (seen[k])
            continue;
        SCOPED_TRACE("pin " + std::to_string(k + 1));
        EXPECT_EQ(_pins[k].signal, 0x1Fu);
        EXPECT_EQ(_pins[k].pin_type, 0u);
    }
}

TEST(DeviceRecords, EngineParameters)
{
    EXPECT_EQ(alg_params.dev_blocks, 2048u);
    EXPECT_EQ(alg_params.img_blocks, 2048u);
    EXPECT_EQ(alg_params.pages_per_block, 64u);
    EXPECT_EQ(alg_params.blk_bad_max, 40u);
    EXPECT_EQ(alg_params.main_words, 2048u);
    EXPECT_EQ(alg_params.spare_words, 128u);
    EXPECT_EQ(alg_params.ale_style, 5u);
    EXPECT_EQ(alg_params.read_timeout, 10000u);
    EXPECT_EQ(alg_params.reset_timeout, 10000u);
    EXPECT_EQ(alg_params.pin_we, 10u);
    EXPECT_EQ(alg_params.pin_oe, 187u);
    EXPECT_EQ(alg_params.pin_ale, 188u);
    EXPECT_EQ(alg_params.pin_cle, 189u);
    EXPECT_EQ(alg_params.pin_ce, 8u);
    EXPECT_EQ(alg_params.pin_se, 0u);
    EXPECT_EQ(alg_params.bbm_param_name, nullptr);
    EXPECT_EQ(alg_params.sector_offset, 0u);
    EXPECT_EQ(alg_params.fpga_wait_states, 0);
}

TEST(DeviceRecords, OtpArea)
{
    EXPECT_EQ(nandotp_info.num_otp_sectors, 30u);
    EXPECT_EQ(nandotp_info.otp_entry_cmd_count, 2u);
    const uint8_t cmds[NAND_OTP_Info::kMaxEntryCmds] = {0x30, 0x65};
    EXPECT_EQ(std::memcmp(nandotp_info.otp_entry_cmds, cmds, sizeof cmds), 0);
    EXPECT_EQ(nandotp_info.otp_flags, 2u);
    EXPECT_EQ(nandotp_info.otp_read_confirm, 0x30);
    EXPECT_EQ(nandotp_info.otp_prog_confirm, 0x10);
    ASSERT_EQ(nandotp_info.otp_sectors, OTPSectors.data());

    for (uint32_t i = 0; i < 30; ++i) {
        SCOPED_TRACE("OTP sector " + std::to_string(i));
        EXPECT_EQ(OTPSectors[i].sector, 2048 + i);
        EXPECT_EQ(OTPSectors[i].block, 0u);
        EXPECT_EQ(OTPSectors[i].page, 2 + i);
        EXPECT_EQ(OTPSectors[i].column, 0u);
    }
    // The host's sectors 2048 to 2077 are the OTP pages, then the end entry.
    EXPECT_EQ(OTPSectors[29].sector, _parms.num_sectors - 1);
    EXPECT_EQ(OTPSectors[30].sector, 0u);
    EXPECT_EQ(OTPSectors[30].page, 0u);
}

TEST(DeviceRecords, DefaultSpecialMarkCodes)
{
    const uint16_t head[] = {2, 0, 0, 0, 0, 0, 15};
    for (size_t i = 0; i < default_BBmark_16bitsmallpage.size(); ++i)
        EXPECT_EQ(default_BBmark_16bitsmallpage[i], i < std::size(head) ? head[i] : 0) << "entry " << i;
}
