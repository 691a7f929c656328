// The bad-block scan driven by a scheme ("bad block detection"): the table
// style and the page-check style, the fall-back to the engine's own mark
// reading, and blocks a scheme places beyond the device.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"
#include "support/EngineFixture.h"

namespace {

// Table style: reads pages 0 and 1 of the device's last block. With the
// feature "Test table found" it answers the table it read: the first byte of
// each socket's page 0 names one bad block of that socket.
class TableScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~TableScheme() override { kern::dbg_printf("TableScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<TableScheme>(p); }
    int BB_QueryStyle() override { return 2; }
    int BB_TableGetNumPages() override { return 2; }
    int BB_TableQueryPage(int i, int& page, int& blk) override
    {
        page = i;
        blk = static_cast<int>(m_dev_blocks) - 1;
        return 1;
    }
    int BB_TableAnalyzeResult(int i, unsigned short** data) override
    {
        for (int s = 0; s < kMaxSockets; ++s)
            for (int w = 0; w < 4; ++w)
                read_back[i][s][w] = data[s][w];
        return 1;
    }
    int BB_GetBadBlockInfo(unsigned char* info) override
    {
        uint32_t found = 0;
        m_flash_prog_api_p->SFValueGet("Test table found", &found);
        if (!found)
            return 0;
        std::memset(info, 0, m_dev_blocks);
        for (int s = 0; s < kMaxSockets; ++s)
            info[read_back[0][s][0] % m_dev_blocks] |= static_cast<unsigned char>(1u << s);
        return 1;
    }
    static std::array<std::array<std::array<uint16_t, 4>, 4>, 2> read_back;
};
std::array<std::array<std::array<uint16_t, 4>, 4>, 2> TableScheme::read_back{};

// Page-check style: page 0 of every block, the mark byte compared with 0xFF.
class PageCheckScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~PageCheckScheme() override { kern::dbg_printf("PageCheckScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<PageCheckScheme>(p); }
    int BB_QueryStyle() override { return 1; }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int, int, int& page, unsigned short* expected, unsigned short* masks) override
    {
        page = 0;
        for (uint32_t w = 0; w < m_page_sz_words; ++w) {
            expected[w] = 0xFFFF;
            masks[w] = 0xFFFF; // left out of the compare
        }
        masks[m_mainarea_sz_words] = 0xFF00; // the mark byte
        return 1;
    }
    int BB_MarkAnalyzePageResult(int, int blk, unsigned short* results) override
    {
        m_info[static_cast<size_t>(blk)] = static_cast<unsigned char>(results[m_mainarea_sz_words] & 0xF);
        return 0xFF00;
    }
    int BB_GetBadBlockInfo(unsigned char* info) override
    {
        std::memcpy(info, m_info.data(), m_dev_blocks);
        return 1;
    }

private:
    std::array<unsigned char, 2048> m_info{};
};

// Places logical block b of socket index 2 at physical block b + the
// device's block count.
class BeyondTheDeviceScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~BeyondTheDeviceScheme() override { kern::dbg_printf("BeyondTheDeviceScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BeyondTheDeviceScheme>(p); }
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override
    {
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = blk;
        phys[2] = blk + m_dev_blocks;
    }
};

} // namespace

namespace table_scheme {
BB_SCHEME_REGISTER("Test table scan", 9101, "..\\TableScheme", TableScheme::Construct);
}
namespace page_check_scheme {
BB_SCHEME_REGISTER("Test page check", 9102, "..\\PageCheckScheme", PageCheckScheme::Construct);
}
namespace beyond_scheme {
BB_SCHEME_REGISTER("Test beyond the device", 9103, "..\\BeyondTheDeviceScheme", BeyondTheDeviceScheme::Construct);
}

class ScanTest : public EngineTest {};

TEST_F(ScanTest, TheTableStyleReadsTheSchemesPagesOnEverySocket)
{
    host().SetFeature("Bad block handling type", 9101);
    host().SetFeature("bad block detection", 1);
    host().SetFeature("Test table found", 1);
    for (int s = 0; s < 4; ++s) {
        std::vector<uint8_t> page(PageBytes(), 0xFF);
        page[0] = static_cast<uint8_t>(10 + s);
        page[1] = 0xA0;
        device(s).SetArrayPage(Blocks() - 1, 0, page);
    }
    StartJob();
    EXPECT_TRUE(Logged("BBM Use BBMARK_TABLE BB mark style\n"));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(TableScheme::read_back[0][s][0], 10 + s);
        EXPECT_EQ(TableScheme::read_back[0][s][1], 0xA0);
        EXPECT_EQ(TableScheme::read_back[1][s][0], 0xFF);
    }
    // The scheme's table is the power-up table.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(engine()->PrimaryBadBlockInfo()[10 + s], 1u << s);
    EXPECT_TRUE(Logged("Skt4 bad blocks= < 1> 10,"));
    EXPECT_TRUE(Logged("Skt1 bad blocks= < 1> 13,"));
    host().SetFeature("Check BB Marker In DataFile", 0);
    Finish();
}

TEST_F(ScanTest, ATableNotFoundFailsTheScanOrFallsBackToTheMarks)
{
    struct Case {
        uint32_t detection;
        const char* line;
        bool fails;
    };
    const Case cases[] = {
        {1, "BB mark style As error met\n", true},
        {2, "Use BBMARK_DEFAULT BB mark style As error met\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detection);
        UseGeometry(32, 4);
        FactoryBad(3, {7});
        host().SetFeature("Bad block handling type", 9101);
        host().SetFeature("bad block detection", c.detection);
        Load();
        EXPECT_FALSE(driver().Initialize().raised);
        auto up = driver().PowerUp();
        EXPECT_TRUE(Logged(c.line));
        EXPECT_EQ(up.raised, c.fails);
        if (c.fails) {
            EXPECT_EQ(up.exception.message, "Unknown error calling BadBlockMemUpdate");
            ASSERT_EQ(host().MisCompares().size(), 1u);
            EXPECT_EQ(host().MisCompares()[0].op, AlgorithmTypes::BADBLOCKINFO);
            EXPECT_EQ(host().MisCompares()[0].socket_mask, 0xF);
        } else {
            EXPECT_EQ(engine()->PrimaryBadBlockInfo()[7], 0x8);
        }
        host().SetFeature("Check BB Marker In DataFile", 0);
        EXPECT_FALSE(driver().PowerDown().raised);
        Unload();
    }
}

TEST_F(ScanTest, ThePageCheckStyleComparesTheSchemesWordsOnEverySocket)
{
    FactoryBad(0, {4});
    FactoryBad(2, {4, 20});
    host().SetFeature("Bad block handling type", 9102);
    host().SetFeature("bad block detection", 1);
    StartJob();
    EXPECT_TRUE(Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
    std::vector<uint8_t> expected(Blocks(), 0);
    expected[4] = 0x5;
    expected[20] = 0x4;
    EXPECT_EQ(std::vector<uint8_t>(engine()->PrimaryBadBlockInfo(), engine()->PrimaryBadBlockInfo() + Blocks()),
              expected);
    Finish();
}

TEST_F(ScanTest, ABlockBeyondTheDeviceIsRefusedOnASocketInTheJob)
{
    host().SetFeature("Bad block handling type", 9103);
    StdNand* e = StartJob();
    uint32_t phys[4], die_block[4], die[4];
    auto r = driver().Call("translate", AlgorithmTypes::PROGRAM, [&] { return e->BlockNumTranslate(3, phys, die_block, die); });
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    EXPECT_EQ(r.exception.message, "Block 35 of socket 2 is beyond the device's 32 blocks (logical block 3)");

    // A socket outside the job is never addressed: nothing to refuse.
    host().SetSocketActive(2, false);
    r = driver().Call("translate", AlgorithmTypes::PROGRAM, [&] { return e->BlockNumTranslate(3, phys, die_block, die); });
    EXPECT_FALSE(r.raised);
    EXPECT_EQ(phys[2], 35u);
    EXPECT_EQ(die[2], ~0u);
    host().SetSocketActive(2, true);
    Finish();
}
