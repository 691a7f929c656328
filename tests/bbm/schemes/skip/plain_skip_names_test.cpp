// "Skip Bad Blocks" under further names: the registration-only entries 181,
// 278, 299, 315, 322 and 329, the classes of their own 23 and 251 that behave
// as scheme 1, and 242 with one block more.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <typeinfo>
#include <string>
#include <vector>

#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"
#include "bbm/BBMgr_Skip.h"
#include "platform/kernel/SimKernel.h"

namespace {

using Phys = std::array<unsigned long, 4>;

// Everything a job sees of a scheme: its answers, the event log after the
// scheme-name line, the host's reports, where each logical block goes on each
// socket, and the page data handed out from an image window.
struct Observed {
    std::string name_line;
    std::vector<std::string> log;
    std::vector<std::tuple<uint32_t, uint8_t, uint64_t, uint32_t>> reports;
    bool declined = false;
    uint32_t prog = 0, read = 0;
    std::vector<int> slots;
    std::vector<Phys> placement;
    std::vector<ptrdiff_t> page_offsets;
    uint32_t past_end_code = 0;
    std::string dtor_trace;

    bool operator==(const Observed&) const = default;
};

class PlainSkipNames : public SchemeTest {
protected:
    Observed Run(uint32_t id)
    {
        Observed o;
        host().ClearEventLog();
        SetRequiredGoodArea(host(), 1000, 4);
        BadBlockMgr* s = Build(id);
        EXPECT_NE(s, nullptr);
        if (!s)
            return o;
        const size_t reports_before = host().MisCompares().size();
        // Socket index 0: bad blocks spread out; 1: block 0 bad; 2: more than
        // the maximum; 3: one in the required area.
        std::vector<uint32_t> spread = {3, 4, 5, 700, 701, 1500, 2047};
        o.declined = ReportScan({{spread, {0, 9}, BlockRun(10, 45, 7), {20, 1001}}});
        const std::vector<std::string>& log = host().EventLog();
        if (!log.empty()) {
            o.name_line = log.front();
            o.log.assign(log.begin() + 1, log.end());
        }
        for (size_t k = reports_before; k < host().MisCompares().size(); ++k) {
            const sim::MisCompareRecord& r = host().MisCompares()[k];
            o.reports.emplace_back(r.op, r.socket_mask, r.address, r.data);
        }
        o.prog = s->NumBlocksProgGet();
        o.read = s->NumBlocksReadGet();
        int counts[4] = {};
        unsigned long* lists[4] = {};
        o.slots = {static_cast<int>(s->GetBadBlockMarkOffset()),
                   s->HasSpecialBBmark(),
                   s->GetSpecialBBmark() != nullptr,
                   s->FillBadBlocksWithZeros(),
                   s->EraseBadBlockBeforeFillWithZeros(),
                   static_cast<int>(s->GetNumBlocksPreProg()),
                   s->GetBlocksToMarkBad(counts, lists, nullptr, nullptr),
                   s->BB_QueryStyle(),
                   s->NeedBBMStyleErase(),
                   s->ErrorBitsAllowedPerPage(3),
                   s->TotallyErrorBitsAllowedInBlock(3),
                   static_cast<int>(s->NumWordsProgPerPageGet(5, 1)),
                   static_cast<int>(s->NumWordsReadPerPageGet(5, 1))};
        for (unsigned long blk = 0; blk < o.prog; ++blk)
            o.placement.push_back(Translate(blk));
        auto e = Raised([&] { Translate(o.prog); });
        o.past_end_code = e ? e->code : 0;

        // A window over image blocks 4 and 5.
        const uint32_t page_bytes = 2176, block_bytes = 64 * page_bytes;
        ImagePageInfo ipi = host().MakeWindow(4ull * block_bytes, 2 * block_bytes, 4, 2);
        for (unsigned long page : {0ul, 1ul, 63ul, 64ul}) {
            for (unsigned long blk : {4ul, 5ul}) {
                if (blk == 5 && page == 64)
                    continue;
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                unsigned char* data[4] = {};
                s->PageDataGet(blk, page, mode, data, ipi);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                for (unsigned char* p : data)
                    o.page_offsets.push_back(p - ipi.beg_data_p);
                unsigned char* read = nullptr;
                s->PageDataGetRead(blk, page, read, ipi);
                o.page_offsets.push_back(read - ipi.beg_data_p);
            }
        }
        host().ClearWindows();

        sim::clear_debug_text();
        Destroy();
        o.dtor_trace = sim::debug_text();
        return o;
    }
};

const char* const kSkipTrace = "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n";

} // namespace

// Every one lays the devices out, reports and logs exactly as scheme 1; only
// the name at construction differs, and the destructor trace of the two
// classes of their own.
TEST_F(PlainSkipNames, BehaveAsSkipBadBlocks)
{
    const Observed skip = Run(1);
    ASSERT_EQ(skip.name_line, "Bad blocking scheme = Skip Bad Blocks");
    // The scenario does what it is meant to: rejections and a placement.
    ASSERT_EQ(skip.reports.size(), 3u);
    ASSERT_EQ(skip.prog, 2008u);
    ASSERT_EQ(skip.placement[3], (Phys{6, 4, 3, 3}));
    ASSERT_EQ(skip.dtor_trace, kSkipTrace);

    const struct {
        uint32_t id;
        const char* name;
        const char* trace;
    } cases[] = {
        {23, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
        {181, "Skip with Atmel BBM Largepage", kSkipTrace},
        {251, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {278, "Skip With 3 ByteECC", kSkipTrace},
        {299, "Skip Bad Blocks with ECC", kSkipTrace},
        {315, "Skip BB With Hamming Ecc", kSkipTrace},
        {322, "Skip BB With BBT With BCH4 Ecc", kSkipTrace},
        {329, "Skip SG BCH4 32B Spare", kSkipTrace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Observed o = Run(c.id);
        EXPECT_EQ(o.name_line, std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(o.dtor_trace, c.trace);
        o.name_line = skip.name_line;
        o.dtor_trace = skip.dtor_trace;
        EXPECT_TRUE(o == skip);
        EXPECT_EQ(o.log, skip.log);
        EXPECT_EQ(o.reports, skip.reports);
        EXPECT_EQ(o.slots, skip.slots);
        EXPECT_EQ(o.page_offsets, skip.page_offsets);
    }
}

// The registration-only entries build the scheme-1 class itself.
TEST_F(PlainSkipNames, AliasesBuildSkipBadBlocksItself)
{
    for (uint32_t id : {181u, 278u, 299u, 315u, 322u, 329u}) {
        BadBlockMgr* s = Construct(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(typeid(*s), typeid(BBMgr_Skip)) << id;
        Destroy();
    }
}

// 242 offers one logical block more than scheme 1: 2,009 on this device with
// a maximum of 40, so a socket with 40 bad blocks runs past the device on the
// last one. Never more than the programming range.
TEST_F(PlainSkipNames, Scheme242ProgramsOneBlockMore)
{
    const struct {
        uint32_t img, max, count;
    } cases[] = {{2048, 40, 2009}, {2009, 40, 2009}, {2008, 40, 2008}, {1000, 40, 1000}, {2048, 0, 2048}};
    for (const auto& c : cases) {
        SchemeGeometry g;
        g.img_blocks = c.img;
        g.blk_bad_max = c.max;
        BadBlockMgr* s = Build(242, g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count) << c.img << " " << c.max;
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        Destroy();
    }

    ASSERT_NE(Build(242), nullptr);
    ASSERT_FALSE(ReportScan({{{}, BlockRun(100, 40), {5}, {}}}));
    EXPECT_EQ(Translate(2007), (Phys{2007, 2047, 2008, 2007}));
    auto e = Raised([&] { Translate(2008); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    Destroy();

    ASSERT_NE(Build(242), nullptr);
    ASSERT_FALSE(ReportScan({{{}, BlockRun(100, 39), {}, {}}}));
    EXPECT_EQ(Translate(2008), (Phys{2008, 2047, 2008, 2008}));
}

// Its buffers, features and traces: four zeroed page buffers from the host,
// the table flag set after the scan, all returned at the end.
TEST_F(PlainSkipNames, Scheme242KeepsBuffersNothingReads)
{
    host().SetFeature("BB: mark position", 0x0FFFFFFF);
    sim::clear_debug_text();
    ASSERT_NE(Build(242), nullptr);
    EXPECT_EQ(host().LiveAllocations(), 4u);
    EXPECT_EQ(host().LiveBytes(), 4u * 2176);
    EXPECT_NE(sim::debug_text().find("BBMgr_Skip_With_Hamming_ECC::Initialize\n"), std::string::npos);
    scheme()->Initialize(); // keeps its buffers
    EXPECT_EQ(host().LiveAllocations(), 4u);

    const size_t queries = host().FeatureQueries().size();
    EXPECT_FALSE(ReportScan({{{0}, {}, {}, {}}}));
    EXPECT_EQ(host().EventLog().back(), "Block 0 is bad on Skt4");
    std::vector<std::string> asked(host().FeatureQueries().begin() + static_cast<ptrdiff_t>(queries),
                                   host().FeatureQueries().end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Fill00 to Initial BB"), asked.end());
    EXPECT_NE(sim::debug_text().find("m_bSetBBTable = 1\n"), std::string::npos);

    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(), "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(host().LiveAllocations(), 0u);
}

TEST_F(PlainSkipNames, Scheme242StopsWithoutItsBuffers)
{
    for (unsigned nth : {1u, 3u}) {
        host().FailAllocation(nth);
        auto e = Raised([&] { Build(242); });
        ASSERT_TRUE(e) << nth;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "No enough memory for m_PageBuf_p");
        EXPECT_EQ(e->file, "..\\BBMgr_Skip_With_ReedSolomonECC");
        EXPECT_EQ(host().LiveAllocations(), nth - 1);
        Destroy(); // returns what it took
        EXPECT_EQ(host().LiveAllocations(), 0u);
    }
}
