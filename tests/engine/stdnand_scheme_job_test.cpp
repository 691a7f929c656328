// Jobs with schemes that use what "Skip Bad Blocks" leaves aside: pages the
// scheme builds per socket (and leaves out on some sockets), blocks to mark
// bad at the first program, and pre-program blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"
#include "support/EngineFixture.h"

namespace {

// The byte of the scheme-built page `page` of block `blk` for socket `s`.
uint8_t BuiltByte(unsigned long blk, unsigned long page, int s, uint32_t i)
{
    return static_cast<uint8_t>(blk * 7 + page * 3 + static_cast<unsigned long>(s) * 0x40 + i * 5);
}

// Builds every page itself, one buffer per socket. Socket index 1 has no
// data for odd pages; socket index 3 has none at all.
class PerSocketScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~PerSocketScheme() override { kern::dbg_printf("PerSocketScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<PerSocketScheme>(p); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo&) override
    {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s) {
            data_p[s] = nullptr;
            if (s == 3 || (s == 1 && page % 2 == 1))
                continue;
            auto& buffer = m_pages[static_cast<size_t>(s)];
            buffer.assign(m_page_sz_bytes, 0);
            for (uint32_t i = 0; i < m_page_sz_bytes; ++i)
                buffer[i] = BuiltByte(blk, page, s, i);
            buffer[m_mainarea_sz_bytes] = 0xFF; // a good block's mark
            data_p[s] = buffer.data();
        }
    }

private:
    std::array<std::vector<unsigned char>, kMaxSockets> m_pages;
};

// Names blocks to mark bad at the first program: socket index 0 blocks 4
// and 3, socket index 2 block 7; marks two pages of each, the mark byte 0x00.
// With "Test mark answer" its answer is that value instead of 0.
class MarkingScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~MarkingScheme() override { kern::dbg_printf("MarkingScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<MarkingScheme>(p); }
    int GetBlocksToMarkBad(int* counts, unsigned long** lists, unsigned char* buffer, int* pages) override
    {
        counts[0] = 2;
        lists[0] = m_socket0;
        counts[2] = 1;
        lists[2] = m_socket2;
        buffer[m_mainarea_sz_bytes] = 0x00;
        *pages = 2;
        uint32_t answer = 0;
        m_flash_prog_api_p->SFValueGet("Test mark answer", &answer);
        return static_cast<int>(answer);
    }
    void CleanUpGetBlocksToMarkBad(int* counts, unsigned long** lists) override
    {
        for (int s = 0; s < kMaxSockets; ++s) {
            counts[s] = 0;
            lists[s] = nullptr;
        }
        ++cleanups;
    }
    static int cleanups;

private:
    unsigned long m_socket0[2] = {4, 3};
    unsigned long m_socket2[1] = {7};
};
int MarkingScheme::cleanups = 0;

// One pre-program block: logical block 2 on physical block 2 of every socket.
class PreProgramScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~PreProgramScheme() override { kern::dbg_printf("PreProgramScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<PreProgramScheme>(p); }
    uint32_t GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(unsigned long, unsigned long* blk) override
    {
        for (int s = 0; s < kMaxSockets; ++s)
            blk[s] = 2;
        return 2;
    }
};

// Names per block which sockets the blank check covers: none for block 2,
// all but socket index 0 for block 3, every socket for the rest.
class BlankHintScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BlankHintScheme() override { kern::dbg_printf("BlankHintScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BlankHintScheme>(p); }
    int BBMDisturbBlankCheck() override { return 1; }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        if (blk != 2 && blk != 3)
            return;
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            if (blk == 2 || s == 0)
                data_p[s] = nullptr;
    }
};

// A map with holes: logical block 2 has no physical block on any socket,
// logical block 4 none on socket index 1; both are taken out of the
// program list, as a partition scheme takes out the blocks outside its
// partitions.
class MapHoleScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~MapHoleScheme() override { kern::dbg_printf("MapHoleScheme: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<MapHoleScheme>(p); }
    static constexpr unsigned long kHoleAll = 2, kHoleOne = 4;
    static constexpr int kHoleSocket = 1;
    void Initialize() override
    {
        BBMgr_Skip::Initialize();
        m_flash_prog_api_p->SectorSelSet(1, kHoleAll, 0);
        m_flash_prog_api_p->SectorSelSet(1, kHoleOne, 0);
        m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override
    {
        BBMgr_Skip::BlockNumTranslate(blk, phys);
        for (int s = 0; s < kMaxSockets; ++s)
            if (blk == kHoleAll || (blk == kHoleOne && s == kHoleSocket))
                phys[s] = StdNand::kNoPhysicalBlock;
    }
};

} // namespace

namespace map_hole_scheme {
BB_SCHEME_REGISTER("Test map holes", 9108, "..\\MapHoleScheme", MapHoleScheme::Construct);
}
namespace blank_hint_scheme {
BB_SCHEME_REGISTER("Test blank-check hint", 9107, "..\\BlankHintScheme", BlankHintScheme::Construct);
}
namespace per_socket_scheme {
BB_SCHEME_REGISTER("Test per-socket pages", 9104, "..\\PerSocketScheme", PerSocketScheme::Construct);
}
namespace marking_scheme {
BB_SCHEME_REGISTER("Test blocks to mark", 9105, "..\\MarkingScheme", MarkingScheme::Construct);
}
namespace preprogram_scheme {
BB_SCHEME_REGISTER("Test pre-program block", 9106, "..\\PreProgramScheme", PreProgramScheme::Construct);
}

class SchemeJobTest : public EngineTest {};

TEST_F(SchemeJobTest, PagesWithoutDataForASocketAreLeftOutOnIt)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9104);
    host().SetSocketActive(1, false); // socket index 3: no data, not in the job
    StartJob();
    const auto image = MakeImage(1);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    EXPECT_TRUE(host().MisCompares().empty());
    for (uint32_t b = 0; b < Blocks() - BadMax(); ++b) {
        for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
            for (int s : {0, 2}) {
                const auto page = device(s).ArrayPage(b, p);
                ASSERT_EQ(page[0], BuiltByte(b, p, s, 0)) << s << " " << b << " " << p;
                ASSERT_EQ(page[PageBytes() - 1], BuiltByte(b, p, s, PageBytes() - 1));
            }
            if (p % 2)
                ASSERT_TRUE(device(1).PageErased(b, p)) << b << " " << p;
            else
                ASSERT_EQ(device(1).ArrayPage(b, p)[7], BuiltByte(b, p, 1, 7));
            ASSERT_TRUE(device(3).PageErased(b, p));
        }
    }
    host().SetSocketActive(1, true);
    Finish();
}

TEST_F(SchemeJobTest, TheSchemesBlocksAreMarkedAtTheFirstProgramOnly)
{
    UseGeometry(8, 2);
    FactoryBad(0, {3});
    host().SetFeature("Bad block handling type", 9105);
    StartJob();
    // The scheme's blocks are bad from power-up on.
    EXPECT_EQ(engine()->PrimaryBadBlockInfo()[4], 0x1);
    EXPECT_EQ(engine()->PrimaryBadBlockInfo()[7], 0x4);
    const auto image = MakeImage(2);
    ImagePageInfo w = Window(image, Blocks(), kOtpPages); // no block data
    EXPECT_EQ(Result(driver().Program(w)), 0);
    std::vector<uint8_t> mark(PageBytes(), 0xFF);
    mark[2048] = 0x00;
    for (uint32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(device(0).ArrayPage(4, p), mark);
        EXPECT_EQ(device(2).ArrayPage(7, p), mark);
    }
    EXPECT_TRUE(device(0).PageErased(4, 2));
    // Bad at power-up already: not written again.
    EXPECT_EQ(device(0).ArrayPage(3, 0), std::vector<uint8_t>(PageBytes(), 0x00));
    for (int s : {1, 2, 3})
        EXPECT_TRUE(device(s).PageErased(4, 0));
    // The second program writes no marks: its only programs are the OTP
    // pages' (0xA0).
    nand().EnableTrace(true);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    nand().EnableTrace(false);
    for (const auto& c : nand().SocketTrace(0))
        ASSERT_FALSE(c.kind == sim::NandCycle::Command && c.value == 0x80);
    Finish();
    // The power-down scan finds what was marked: no difference to report.
    EXPECT_TRUE(host().MisCompares().empty());
    EXPECT_EQ(MarkingScheme::cleanups, 1);
}

TEST_F(SchemeJobTest, BlocksMarkedOnlyInTheTablesAreNoDifferenceAtPowerDown)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9105);
    host().SetFeature("Test mark answer", 1); // in the tables, not on the devices
    StartJob();
    const auto image = MakeImage(2);
    ImagePageInfo w = Window(image, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_TRUE(device(0).PageErased(4, 0));
    Finish();
    EXPECT_FALSE(LoggedPrefix("Inconsistent Bad Block Info"));
    EXPECT_TRUE(host().MisCompares().empty());
}

TEST_F(SchemeJobTest, APreProgramBlockIsProgrammedVerifiedAndDeselectedUntilThePowerUp)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9106);
    const auto image = MakeImage(3);
    host().SetJobParamText(18, std::to_string(image.size()));
    StartJob();
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    for (int s = 0; s < 4; ++s)
        for (uint32_t p = 0; p < PagesPerBlock(); ++p)
            ASSERT_EQ(device(s).ArrayPage(2, p), ImagePage(image, 2, p));
    EXPECT_FALSE(host().Selected(1, 2));
    EXPECT_EQ(Result(driver().Verify(w)), 0);
    // The next power-up selects it again.
    EXPECT_FALSE(driver().PowerDown().raised);
    EXPECT_FALSE(driver().PowerUp().raised);
    EXPECT_TRUE(host().Selected(1, 2));
    Finish();
    EXPECT_TRUE(host().MisCompares().empty());
}

TEST_F(SchemeJobTest, APreProgramBlockBeyondTheImageIsProgrammedErased)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9106);
    host().SetJobParamText(18, std::to_string(2 * BlockBytes())); // ends before block 2
    StartJob();
    const auto image = MakeImage(3);
    ImagePageInfo w = Window(image, Blocks(), kOtpPages);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    EXPECT_TRUE(host().Selected(1, 2));
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(device(s).ArrayPage(2, 0), std::vector<uint8_t>(PageBytes(), 0xFF));
    Finish();
}

TEST_F(SchemeJobTest, ARefusedImageFetchReturnsTheBlockBufferAtOnce)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9106);
    StartJob();
    const auto image = MakeImage(3);
    // The job says the image is whole; the host delivers only block 0.
    host().SetJobParamText(18, std::to_string(image.size()));
    ImagePageInfo w = Window(image);
    host().SetImage(std::vector<uint8_t>(image.begin(), image.begin() + BlockBytes()));
    const size_t live = host().LiveAllocations();
    auto r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 552u);
    EXPECT_EQ(r.exception.message, "ImageBufGet Failed");
    EXPECT_EQ(host().LiveAllocations(), live);
    Finish();
}

TEST_F(SchemeJobTest, TheSchemesBlankCheckHintSkipsBlocksAndSockets)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9107);
    const std::vector<uint8_t> data(PageBytes(), 0x3C);
    for (int s = 0; s < 4; ++s)
        device(s).SetArrayPage(2, 9, data); // block 2: not checked at all
    device(0).SetArrayPage(3, 9, data);     // block 3: not on socket index 0
    StartJob();
    host().SetMisComparePolicy(sim::MisComparePolicy::Refuse);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    EXPECT_TRUE(host().MisCompares().empty());

    // A differing socket of a narrowed block is reported word by word; with
    // sockets switched off for the block the host's refusal does not end
    // the pass.
    device(1).SetArrayPage(3, 9, data);
    EXPECT_EQ(Result(driver().BlankCheck()), 0);
    ASSERT_EQ(host().MisCompares().size(), PageBytes());
    EXPECT_EQ(host().MisCompares()[0].socket_mask, 0x2);
    EXPECT_EQ(host().MisCompares()[0].address, 3u << 12 | 9);
    EXPECT_EQ(host().MisCompares()[5].address, (3u << 12 | 9) + 5);
    host().SetMisComparePolicy(sim::MisComparePolicy::AcceptKeep);
    // Every socket is back in the job.
    EXPECT_EQ(host().CallsOf("SocketStateSet").back(), (sim::HostCall{"SocketStateSet", {4, 1}}));
    Finish();
}

TEST_F(SchemeJobTest, AFailureBeforeAPageWithoutDataForTheSocketIsReportedAtOnce)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9104);
    StartJob();
    // Page 0 fails on socket index 1; page 1 has no data for it.
    device(1).FailProgram(0, 0);
    const auto image = MakeImage(1);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    ASSERT_FALSE(host().MisCompares().empty());
    const auto& m = host().MisCompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(m.socket_mask, 0x2);
    EXPECT_EQ(m.address, 1u); // the page after the failing one
    Finish();
}

TEST_F(SchemeJobTest, AReadLeavesOutTheBlocksThatHaveNoPhysicalBlock)
{
    UseGeometry(8, 2);
    host().SetFeature("Bad block handling type", 9108);
    StartJob();
    const auto image = MakeImage(4);
    ImagePageInfo w = Window(image);
    EXPECT_EQ(Result(driver().Program(w)), 0);
    const uint32_t read_blocks = engine()->Scheme()->NumBlocksReadGet();
    // Socket index 1 is read: both holes stay out of its image. Socket
    // index 0 is read: only the first; block 4 is read back erased, socket
    // index 1 switched off meanwhile.
    for (int s : {MapHoleScheme::kHoleSocket, 0}) {
        SCOPED_TRACE(s);
        const auto read = ReadBack(s, image.size());
        for (uint32_t b = 0; b < read_blocks; ++b) {
            const bool hole = b == MapHoleScheme::kHoleAll ||
                              (b == MapHoleScheme::kHoleOne && s == MapHoleScheme::kHoleSocket);
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const auto begin = read.begin() + static_cast<ptrdiff_t>((b * PagesPerBlock() + p) * PageBytes());
                const std::vector<uint8_t> got(begin, begin + PageBytes());
                if (hole)
                    ASSERT_EQ(got, std::vector<uint8_t>(PageBytes(), 0x00)) << b << " " << p;
                else
                    ASSERT_EQ(got, device(s).ArrayPage(b, p)) << b << " " << p;
            }
        }
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_EQ(host().SocketStateGet(socket), 1);
    }
    EXPECT_TRUE(device(0).PageErased(MapHoleScheme::kHoleOne, 0));
    // A selected block without a physical block is still refused.
    host().SetSelected(1, MapHoleScheme::kHoleAll, true);
    auto r = driver().Program(w);
    ASSERT_TRUE(r.raised);
    EXPECT_EQ(r.exception.code, 40u);
    EXPECT_EQ(r.exception.message, "Logical block 2 has no physical block on socket 4");
    Finish();
    EXPECT_TRUE(host().MisCompares().empty());
}
