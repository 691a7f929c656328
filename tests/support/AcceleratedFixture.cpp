/*
 * Builds programmers with a chosen FPGA and runs single pages through its state machine. A test
 * rebuilds first, then calls Accelerated(), which sets up the API and powers the sockets; page
 * passes come last, since they depend on that set-up.
 */
#include "AcceleratedFixture.h"

void AcceleratedTest::Use(uint16_t version, uint8_t revision)
{
    auto c = Config();
    c.fpga_version = version;
    c.fpga_revision = revision;
    Rebuild(c);
}

NANDHardwareAPI* AcceleratedTest::Accelerated()
{
    NANDHardwareAPI* api = MakeHardwareApi();
    if (auto e = Raises([&] {
            const NAND_API_PARMS parms{geometry().PageWords(), 5, geometry().data_width, 0, 1, 0};
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&parms);
            api->InitPins(kPinCE, kPinWE, kPinOE, kPinALE, kPinCLE);
        }))
        ADD_FAILURE() << "state-machine set-up raised " << e->describe();
    PowerOn();
    return api;
}

void AcceleratedTest::AddressWords(const std::array<uint32_t, 4>& blocks, uint32_t page, uint32_t out[5])
{
    for (int k = 0; k < 5; ++k)
        out[k] = 0;
    for (int s = 0; s < 4; ++s) {
        const uint32_t row = blocks[s] * programmer().nand.geometry().pages_per_block + page;
        // Each socket has its own byte lane. Block 7, page 5 on socket 1 is row 453 = 0x1C5, so
        // word 2 gets 0xC5 and word 3 gets 0x01, both in bits 8 to 15.
        for (int k = 0; k < 3; ++k)
            out[2 + k] |= ((row >> (8 * k)) & 0xFF) << (8 * s);
    }
}

uint16_t AcceleratedTest::SmPage(const std::array<uint32_t, 4>& blocks, uint32_t page, const std::vector<uint8_t>& data,
                                 bool program)
{
    uint32_t addr[5];
    AddressWords(blocks, page, addr);
    hw()->SM_SetSwitchMask(2, 1);
    hw()->SM_SetNandAddr(addr, false);
    hw()->CopyData2BRAM(data.data(), false, static_cast<uint32_t>(data.size()));
    // The length is passed in bus words: 2176 bytes are 2176 words on an 8-bit bus and 1088 on a
    // 16-bit one.
    const uint32_t words = static_cast<uint32_t>(data.size()) / geometry().BytesPerWord();
    if (program)
        hw()->SM_DataWriteBuff8(words, false);
    else
        hw()->SM_DataCompareBuff8(words, false, true);
    const uint16_t result = program ? hw()->SM_ProgData_GetResult() : hw()->SM_VerData_GetResult();
    hw()->SM_ResetSwitchMask();
    return result;
}

void AcceleratedTest::UseSixteenBit(uint16_t version, uint8_t revision)
{
    auto c = Config();
    c.fpga_version = version;
    c.fpga_revision = revision;
    c.nand_geometry.data_width = 16;
    c.nand_geometry.main_words = 1024;
    c.nand_geometry.spare_words = 64;
    Rebuild(c);
}
