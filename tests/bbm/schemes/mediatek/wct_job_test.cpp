// Whole jobs with "MTK WCT/SE2/CS5 Style" 178 through the job layer on four
// sockets of this device (2048 blocks) with factory bad blocks: feature set
// 3 with an FMD 4 FS, feature set 2 with a reserved partition (also on a
// 16-bit bus), feature set 1 with an FMD 5 FS; V306 185; the file-transfer
// scheme 99 with two FS regions and NAND FDM 4.5 157 with a reserved
// partition. The expected devices come
// from a model of the layout's rules written here: every block each map puts
// somewhere holds its image block, every generated page is built from the
// image page as its layout says (the spare codes from MediaTekCodes, checked
// against the reference vectors in its own tests), everything else erased.
// The image is sparse (page 0 of every block names it, a few pages carry
// data) and the jobs skip free pages, so that a whole device stays quick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "platform/job/NandModule.h"
#include "support/JobOutcome.h"
#include "support/MtkWctImage.h"
#include "support/ProgsimProcess.h"
#include "support/SchemeJobFixture.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = 0xFFFFFFFF;

using MtkPage::Le32;
using MtkPage::PutLe16;
using MtkPage::PutLe32;
void Swap16(Bytes& b)
{
    for (size_t k = 0; k + 1 < b.size(); k += 2)
        std::swap(b[k], b[k + 1]);
}

struct Part {
    uint32_t start, size, attr = 0, max_blks = 0;
};

class WctJob : public SchemeJobTest {
protected:
    // What one socket must hold: the physical block of each logical block
    // (kNone: none), the list value of each, and the generated pages by
    // (logical block, page), in byte order.
    struct SocketModel {
        std::vector<uint32_t> phys, list;
        std::set<uint32_t> bad;
        std::map<std::pair<uint32_t, uint32_t>, Bytes> pages;
    };

    uint32_t scheme = 178;
    std::vector<std::pair<std::string, uint32_t>> features;
    std::vector<Part> parts;
    std::array<SocketModel, 4> model;
    bool x16 = false;
    // Set by RunCommand: each socket index's dump of blocks 0 to
    // dump_blocks - 1 (0: the whole device).
    std::array<Bytes, 4> dumps;
    uint32_t dump_blocks = 0;

    void SetParts(std::vector<Part> p)
    {
        parts = std::move(p);
        features.push_back({"Max Partitions", static_cast<uint32_t>(parts.size())});
        for (size_t n = 0; n < parts.size(); ++n) {
            const std::string name = "MTK Partition " + std::to_string(n) + " ";
            features.push_back({name + "Start", parts[n].start});
            features.push_back({name + "Size", parts[n].size});
            features.push_back({name + "Attribute", parts[n].attr});
            features.push_back({name + "Max Blks", parts[n].max_blks});
        }
    }
    uint32_t Start(uint32_t n) const { return n < parts.size() ? parts[n].start : kNone; }
    uint32_t Size(uint32_t n) const { return n < parts.size() ? parts[n].size : 0; }

    void StartModel()
    {
        for (int s = 0; s < 4; ++s) {
            model[s] = SocketModel{};
            model[s].phys.assign(Blocks(), kNone);
            model[s].list.assign(Blocks(), kNone);
            model[s].bad = BadBlocks(s);
        }
    }
    // The n-th good block of the socket from `from` on.
    uint32_t Good(int s, uint32_t from, uint32_t n) const
    {
        uint32_t b = from;
        for (;; ++b) {
            if (model[s].bad.count(b))
                continue;
            if (n-- == 0)
                return b;
        }
    }
    uint32_t LV(int s, uint64_t l) const { return l < Blocks() ? model[s].list[l] : kNone; }

    sim::job::JobResult Run(const MtkWctImage& image)
    {
        sim::job::JobSpec spec;
        spec.scheme = scheme;
        spec.features = features;
        spec.features.push_back({"Skip Free Pages", 1});
        spec.ops = {sim::job::Operation::Erase, sim::job::Operation::Program};
        spec.image = &image;
        return sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
    }

    // The same job through the job command (the factory bad blocks of the
    // fixture's devices given on its command line), then verified; every
    // socket passes and its dump is kept.
    void RunCommand(const MtkWctImage& image)
    {
        TempDir dir;
        Bytes bytes(image.DataSize());
        image.Read(0, bytes.data(), bytes.size());
        WriteFileBytes(dir / "image.bin", bytes);
        std::vector<std::string> args = {"--blocks", std::to_string(Blocks()), "--scheme", std::to_string(scheme),
                                         "--image", dir / "image.bin", "--ops", "erase,program,verify",
                                         "--feature", "Skip Free Pages=1", "--dump", dir / "d"};
        if (dump_blocks)
            args.insert(args.end(), {"--dump-blocks", "0-" + std::to_string(dump_blocks - 1)});
        for (const auto& [name, value] : features)
            args.insert(args.end(), {"--feature", name + "=" + std::to_string(value)});
        std::array<std::set<uint32_t>, 4> bad;
        for (int s = 0; s < 4; ++s)
            bad[s] = BadBlocks(s);
        for (const std::string& a : BadBlockArguments(bad))
            args.push_back(a);
        const ProgsimOutcome o = RunProgsim(args);
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("\nverify        pass        pass        pass        pass\n"), std::string::npos) << o.out;
        for (int s = 0; s < 4; ++s) {
            dumps[s] = ReadFileBytes(dir / ("d/socket-" + std::to_string(4 - s) + ".bin"));
            ASSERT_EQ(dumps[s].size(), size_t{Dumped()} * PagesPerBlock() * PageBytes());
        }
    }
    // The blocks the devices are compared over.
    uint32_t Dumped() const { return dump_blocks ? dump_blocks : Blocks(); }
    // Page p of block b of socket index s: its dump after RunCommand, else
    // the fixture's device.
    Bytes DevicePage(int s, uint32_t b, uint32_t p)
    {
        if (dumps[s].empty())
            return device(s).ArrayPage(b, p);
        const auto at = static_cast<std::ptrdiff_t>((size_t{b} * PagesPerBlock() + p) * PageBytes());
        return Bytes(dumps[s].begin() + at, dumps[s].begin() + at + PageBytes());
    }

    // The default spare code of a generated page.
    static constexpr uint32_t kMain = 2048; // main-area bytes, both bus widths

    Bytes Ecc(Bytes page, uint32_t fmd = 0) const
    {
        const uint32_t main = kMain;
        const MediaTekCodes::SparePage sp{x16 ? main / 2 : main, x16 ? 64u : 128u, x16 ? 2u : 1u,
                                          MediaTekCodes::Form::B, fmd};
        MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + main, false, 0);
        return page;
    }
    // A page as the device gets it from one built in byte order.
    Bytes OnBus(Bytes page) const
    {
        if (x16)
            Swap16(page);
        return page;
    }
    Bytes InBytes(Bytes page) const { return OnBus(std::move(page)); }

    // Every page of every block of every socket against the model: a logical
    // block selected in the job (`selected`) lies on its physical block.
    void ExpectDevicesAsModelled(const MtkWctImage& image, const std::set<uint32_t>& selected)
    {
        int differing = 0;
        for (int s = 0; s < 4; ++s) {
            std::vector<int64_t> holds(Blocks(), -1);
            for (uint32_t l : selected) {
                const uint32_t p = model[s].phys[l];
                ASSERT_NE(p, kNone) << "socket index " << s << " logical " << l;
                ASSERT_EQ(holds[p], -1) << "socket index " << s << " block " << p << " twice";
                ASSERT_LT(p, Dumped()) << "socket index " << s << " logical " << l;
                holds[p] = l;
            }
            for (uint32_t b = 0; b < Dumped(); ++b) {
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    Bytes want(PageBytes(), 0xFF);
                    if (model[s].bad.count(b)) {
                        if (p < 2)
                            want.assign(PageBytes(), 0x00);
                    } else if (holds[b] >= 0) {
                        const uint32_t l = static_cast<uint32_t>(holds[b]);
                        auto it = model[s].pages.find({l, p});
                        want = it != model[s].pages.end() ? OnBus(it->second) : image.Page(l, p);
                    }
                    const Bytes got = DevicePage(s, b, p);
                    const std::string d = Difference(got, want);
                    if (!d.empty() && ++differing <= 12)
                        ADD_FAILURE() << "socket index " << s << ", block " << b << ", page " << p << " (logical "
                                      << holds[b] << "): " << d;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }

    std::set<uint32_t> Run(uint32_t first, uint32_t end, std::set<uint32_t> more = {})
    {
        for (uint32_t b = first; b < end; ++b)
            more.insert(b);
        return more;
    }

    // The pages every feature set has: the block-map information page
    // (`fold`: the extended header's words) and block-list pages.
    Bytes InfoPage(int s, const MtkWctImage& image, uint32_t fold = 0, bool with_fold = false) const
    {
        Bytes page = InBytes(image.Page(Start(0), 0));
        for (int r = 0; r < 8; ++r) {
            if (with_fold)
                PutLe32(page, 64 * r + 24, Le32(page, 64 * r + 24) ^ fold);
            for (uint32_t j = 1; j <= 6; ++j) {
                const uint64_t l = uint64_t{Start(0)} + j;
                PutLe16(page, 64 * r + 50 + 2 * (j - 1), l < Start(1) ? model[s].phys[l] & 0xFFFF : 0);
            }
        }
        return page;
    }
    Bytes BlockListPage(int s, const MtkWctImage& image, uint32_t n, uint32_t page_no) const
    {
        Bytes page = InBytes(image.Page(Start(n), page_no));
        const uint32_t per = kMain / 4;
        for (uint32_t k = 0; k < std::min(per, Size(n)); ++k)
            PutLe32(page, 4 * k, LV(s, uint64_t{Start(n)} + 1 + k));
        return page;
    }
};

} // namespace

// Feature set 3, FMD 4: partitions 2-5, 6-7 and 8-10 (block lists), the FS
// from logical 20 (300 blocks) on physical 32-543 in two regions, its map
// table at image block 15 (each FS block's value its own number), the
// pattern page before it. Bad blocks: socket index 0 in partition 0 and in
// region 0; 1 on region 0's first block and in partition 2; 2 on region 1's
// first block and past the FS.
TEST_F(WctJob, FeatureSet3WithAnFmd4Fs)
{
    UseGeometry(2048, 40);
    FactoryBad(0, {3, 100});
    FactoryBad(1, {32, 9});
    FactoryBad(2, {288, 600});
    MtkWctImage image(2048, 64, 2048, 128);
    image.MarkBlocks(0, 2048);
    for (auto [b, p] : {std::pair{2u, 0u}, {6u, 63u}, {8u, 0u}, {14u, 63u}, {10u, 5u}, {200u, 17u}})
        image.FillPage(b, p, static_cast<uint8_t>(b + p));
    const uint64_t table = image.PageOffset(15, 0);
    image.PutWord(table, 300);
    for (uint32_t j = 0; j < 300; ++j)
        image.PutWord(table + 4 + 4 * j, j);
    features = {{"Feature set", 3},
                {"FielSystem Start Block", 20},
                {"FielSystem Start Physical Block", 32},
                {"FileSystem Physical number of Blocks", 512},
                {"Map Table Offset", static_cast<uint32_t>(table)}};
    SetParts({{2, 4}, {6, 2}, {8, 3, 1}});
    ExpectJobPassed(Run(image));

    StartModel();
    for (int s = 0; s < 4; ++s) {
        SocketModel& m = model[s];
        // The code area on the good blocks from 0.
        for (uint32_t l = 2; l < 20; ++l)
            m.phys[l] = m.list[l] = Good(s, 0, l - 2);
        // The FS: 244 data blocks per region less its bad blocks.
        uint32_t offered[2], region = 0, n = 0;
        for (uint32_t r = 0; r < 2; ++r) {
            const uint32_t rs = 32 + 256 * r;
            offered[r] = 244;
            for (uint32_t b : m.bad)
                if (b >= rs && b < rs + 256)
                    --offered[r];
            m.phys[320 + r] = Good(s, rs, 0);
            Bytes pattern = image.Page(14, 63);
            const uint32_t value = 244 - offered[r] + 12;
            PutLe32(pattern, 64, value);
            PutLe32(pattern, 320, value);
            const MediaTekCodes::SparePage sp{2048, 128, 1, MediaTekCodes::Form::B, 0};
            MediaTekCodes::SetSpareAreaValues(sp, pattern.data(), pattern.data() + 2048, true, static_cast<int>(value));
            m.pages[{320 + r, 0}] = pattern;
        }
        for (uint32_t j = 0; j < 300; ++j) {
            if (region == 0 && j >= offered[0]) {
                region = 1;
                n = 0;
            }
            // The n-th data block is the region's good block n + 1: the
            // region's bad blocks count from its first block.
            m.phys[20 + j] = Good(s, 32 + 256 * region, ++n);
        }
        m.pages[{2, 0}] = Ecc(InfoPage(s, image));
        Bytes list = image.Page(6, 63);
        for (int k = 0; k < 10; ++k)
            PutLe32(list, 16 * k + 8, k == 0 ? m.list[6] : k == 1 ? m.list[8] : 0);
        std::copy_n("ENFB", 4, list.begin() + 16 + 12);
        PutLe32(list, 160, 2);
        m.pages[{6, 63}] = Ecc(list);
        m.pages[{8, 0}] = Ecc(BlockListPage(s, image, 2, 0));
    }
    EXPECT_EQ(model[1].phys[320], 33u);
    EXPECT_EQ(model[1].phys[20], 34u);
    EXPECT_EQ(model[0].phys[3], 1u);
    ExpectDevicesAsModelled(image, Run(2, 11, Run(20, 322)));
}

namespace {

// Feature set 2: partition 0 of 3 blocks at 1, 1 at 4 (list header, space
// and list pages), 2 at 6 with 3 blocks reserving 5, 3 at 11 with 2 blocks
// and block lists.
class WctJobSet2 : public WctJob {
protected:
    void RunSet2(const std::array<std::vector<uint32_t>, 4>& bad)
    {
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad[s])
                device(s).AddFactoryBadBlock(b);
        MtkWctImage image(Blocks(), 64, 2048, 128, x16);
        image.MarkBlocks(0, Blocks());
        for (auto [b, p] : {std::pair{1u, 0u}, {4u, 0u}, {4u, 1u}, {4u, 2u}, {11u, 0u}, {7u, 9u}})
            image.FillPage(b, p, static_cast<uint8_t>(b * 3 + p));
        features = {{"Feature set", 2}};
        SetParts({{1, 3}, {4, 2}, {6, 3, 0, 5}, {11, 2, 1}});
        ExpectJobPassed(Run(image));

        StartModel();
        for (int s = 0; s < 4; ++s) {
            SocketModel& m = model[s];
            for (uint32_t l = 1; l < 6; ++l)
                m.phys[l] = m.list[l] = Good(s, 0, l - 1);
            for (uint32_t t = 0; t < 3; ++t)
                m.phys[6 + t] = m.list[6 + t] = Good(s, m.phys[5] + 1, t);
            for (uint32_t t = 0; t < 2; ++t)
                m.phys[11 + t] = m.list[11 + t] = Good(s, m.phys[6] + 5, t);
            m.pages[{1, 0}] = Ecc(InfoPage(s, image));
            Bytes header = InBytes(image.Page(4, 0));
            const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
            std::copy(text.begin(), text.end(), header.begin());
            m.pages[{4, 0}] = header;
            Bytes space = InBytes(image.Page(4, 1));
            PutLe32(space, 4, 2);
            std::fill(space.begin() + 8, space.begin() + 268, 0);
            PutLe32(space, 8, LV(s, 6)), PutLe32(space, 12, LV(s, 8)), PutLe32(space, 16, LV(s, 10));
            PutLe32(space, 20, LV(s, 11)), PutLe32(space, 24, LV(s, 12)), PutLe32(space, 28, LV(s, 12));
            std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
            MtkPage::PutSpaceSum(space);
            m.pages[{4, 1}] = Ecc(space);
            Bytes list = InBytes(image.Page(4, 2));
            for (int k = 0; k < 10; ++k)
                PutLe32(list, 16 * k + 8, k == 0 ? LV(s, 6) : k == 1 ? LV(s, 11) : 0);
            std::copy_n("ENFB", 4, list.begin() + 16 + 12);
            PutLe32(list, 160, 2);
            m.pages[{4, 2}] = Ecc(list);
            m.pages[{11, 0}] = Ecc(BlockListPage(s, image, 3, 0));
        }
        ExpectDevicesAsModelled(image, Run(1, 9, {11, 12}));
    }
};

} // namespace

// Bad blocks in partition 0, inside the reserved partition's run, and in
// partition 3; the reservation keeps partition 3 at its place.
TEST_F(WctJobSet2, FeatureSet2WithAReservedPartition)
{
    UseGeometry(2048, 40);
    RunSet2({{{2}, {7}, {11}, {}}});
    EXPECT_EQ(model[1].phys[8], 8u);
    EXPECT_EQ(model[1].phys[11], 10u);
    EXPECT_EQ(model[2].phys[12], 12u);
}

// The same on a 16-bit bus: pages built in byte order, exchanged in 16-bit
// words on the device.
TEST_F(WctJobSet2, FeatureSet2OnASixteenBitBus)
{
    UseBusWidth16();
    x16 = true;
    RunSet2({{{2}, {7}, {}, {}}});
}

namespace {

// Feature set 1 with FMD 5 (178 and its variant 185): the image's block list
// at block 15 naming each block by its number, the FS region at 20 (header
// block 20, the mapping table at 21, data 22-27 on table entries 0-5, blocks
// 30 + e in groups e % 2, the reserve from entry 6), the extended header at
// main byte 2000 of blocks 2 and 3, across the end of page 0.
class WctJobFmd5 : public WctJob {
protected:
    static constexpr uint32_t kListAt = 15 * 64 * 2048; // counted in main-area bytes
    MtkWctImage image{2048, 64, 2048, 128};

    void SetUpFmd5(const std::vector<Part>& p)
    {
        image.MarkBlocks(0, Blocks());
        for (auto [b, pg] : {std::pair{0u, 0u}, {2u, 0u}, {2u, 1u}, {3u, 0u}, {3u, 1u}, {4u, 0u}, {4u, 1u}, {4u, 2u},
                             {21u, 0u}, {25u, 3u}})
            image.FillPage(b, pg, static_cast<uint8_t>(b * 5 + pg));
        for (uint32_t i = 0; i < 200; ++i)
            image.PutWord(image.MainOffset(kListAt + 4 + 4 * i), i);
        const uint64_t region = image.PageOffset(20, 0);
        const uint32_t header[8] = {1, 2, 12, 6, 0, 6, 0, 64};
        for (int w = 0; w < 8; ++w)
            image.PutWord(region + 4 * w, header[w]);
        for (uint32_t e = 0; e < 12; ++e)
            image.PutWord(region + 48 + 4 * e, (30 + e) << 8 | (e % 2));
        features = {{"Feature set", 1},
                    {"FMD Version", 0x500},
                    {"Map Table Offset", kListAt},
                    {"Ex-Header Block", 2 | 3u << 16},
                    {"Ex-Header Addr", 2000}};
        SetParts(p);
    }

    // Code partitions 1 to code - 1 on the list's entries (entry i = block
    // i) from the one after partition 0's last block on, bad ones passed; a
    // partition after a reserved one from the reserved one's first entry +
    // its reserve; partition 3 five entries further when it starts where the
    // mapping stands. `rotate`: the variant's attribute bit 6 rotates a
    // partition's entries by one.
    void ModelCode(int s, uint32_t code, bool rotate = false)
    {
        SocketModel& m = model[s];
        auto bad = [&](uint32_t b) { return m.bad.count(b) != 0; };
        m.phys[0] = Good(s, 0, 0);
        m.phys[1] = Good(s, 0, 1);
        uint32_t idx = m.phys[1] + 1;
        uint32_t stands = Start(0) + Size(0);
        for (uint32_t b = 1; b < code; ++b) {
            if (b >= 2 && parts[b - 1].max_blks)
                idx = parts[b - 1].max_blks + m.list[Start(b - 1)];
            if (b == 3 && Start(3) == stands)
                idx += 5;
            for (uint32_t t = 0; t < Size(b); ++t) {
                while (bad(idx))
                    ++idx;
                m.phys[Start(b) + t] = m.list[Start(b) + t] = idx++;
            }
            if (rotate && (parts[b].attr & 0x40) && Size(b) >= 2) {
                std::rotate(m.phys.begin() + Start(b), m.phys.begin() + Start(b) + 1, m.phys.begin() + Start(b) + Size(b));
                std::rotate(m.list.begin() + Start(b), m.list.begin() + Start(b) + 1, m.list.begin() + Start(b) + Size(b));
            }
            stands = Start(b) + Size(b);
        }
    }
    // The FS region: replacements from each group's reserve, patched into
    // the mapping-table page; the table block on the topmost good entry of
    // group 0 above the reserve counter.
    void ModelRegion(int s)
    {
        SocketModel& m = model[s];
        auto bad = [&](uint32_t b) { return m.bad.count(b) != 0; };
        uint32_t cnt[2] = {6, 6};
        Bytes table = image.Page(21, 0);
        for (uint32_t j = 0; j < 6; ++j) {
            const uint32_t g = j % 2;
            uint32_t blk = 30 + j;
            while (bad(blk)) {
                while ((cnt[g] % 2) != g)
                    ++cnt[g];
                blk = 30 + cnt[g];
                PutLe16(table, 2 * j, cnt[g] / 2);
                PutLe16(table, 48 + 2 * g, cnt[g] / 2 + 1);
                ++cnt[g];
            }
            m.phys[22 + j] = blk;
        }
        for (uint32_t e = 11; e > cnt[0]; --e) {
            if (e % 2 == 0 && !bad(30 + e)) {
                m.phys[21] = 30 + e;
                break;
            }
        }
        const MediaTekCodes::SparePage sp{2048, 128, 1, MediaTekCodes::Form::B, 0x500};
        MediaTekCodes::SetSpareAreaValues(sp, table.data(), table.data() + 2048, true, 0);
        m.pages[{21, 0}] = table;
    }
    // The extended header of a socket: the image's 128 bytes (of block 2)
    // with the list values of partition 1's two blocks, in its two blocks'
    // pages, and folded into the block-map information page. `in_place`
    // (185): each block's pages keep their own image bytes around the list
    // values.
    void ModelExHeader(int s, bool in_place = false)
    {
        SocketModel& m = model[s];
        auto header_of = [&](uint32_t b) {
            Bytes h(128);
            const Bytes p0 = image.Page(b, 0), p1 = image.Page(b, 1);
            std::copy(p0.begin() + 2000, p0.end() - 128, h.begin());
            std::copy(p1.begin(), p1.begin() + 80, h.begin() + 48);
            PutLe32(h, 32, m.list[2]);
            PutLe32(h, 36, m.list[3]);
            PutLe32(h, 72, m.list[3]);
            return h;
        };
        const Bytes h = header_of(2);
        for (uint32_t b : {2u, 3u}) {
            const Bytes own = in_place ? header_of(b) : h;
            Bytes first = image.Page(b, 0), second = image.Page(b, 1);
            std::copy(own.begin(), own.begin() + 48, first.begin() + 2000);
            std::copy(own.begin() + 48, own.end(), second.begin());
            m.pages[{b, 0}] = Ecc(first, 0x500);
            m.pages[{b, 1}] = Ecc(second, 0x500);
        }
        uint32_t fold = 0;
        for (int w = 0; w < 32; ++w)
            fold ^= Le32(h, 4 * w);
        m.pages[{0, 0}] = Ecc(InfoPage(s, image, fold, true), 0x500);
        Bytes header_page = image.Page(4, 0);
        const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
        std::copy(text.begin(), text.end(), header_page.begin());
        m.pages[{4, 0}] = header_page;
    }
};

} // namespace

// Feature set 1, FMD 5: code partitions 0-1, 2-3, 4-6, 7-8, 9-10; FS
// partition 5 at 20 with one region. Bad blocks: socket index 0 a group-1
// data block; 1 a block of partition 2 and the top group-0 entry; 2 a
// group-0 data block and its first replacement; 3 block 1 (partition 0
// moves on).
TEST_F(WctJobFmd5, FeatureSet1WithAnFmd5Fs)
{
    UseGeometry(2048, 40);
    FactoryBad(0, {31});
    FactoryBad(1, {5, 40});
    FactoryBad(2, {32, 36});
    FactoryBad(3, {1});
    SetUpFmd5({{0, 2}, {2, 2}, {4, 3}, {7, 2}, {9, 2}, {20, 8, 4}});
    ExpectJobPassed(Run(image));

    StartModel();
    for (int s = 0; s < 4; ++s) {
        SocketModel& m = model[s];
        ModelCode(s, 5);
        ModelRegion(s);
        ModelExHeader(s);
        Bytes space = image.Page(4, 1);
        PutLe32(space, 4, 2);
        std::fill(space.begin() + 8, space.begin() + 268, 0);
        PutLe32(space, 8, m.list[7]), PutLe32(space, 12, m.list[8]), PutLe32(space, 16, m.list[8]);
        PutLe32(space, 20, m.list[9]), PutLe32(space, 24, m.list[10]), PutLe32(space, 28, m.list[10]);
        std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
        MtkPage::PutSpaceSum(space);
        m.pages[{4, 1}] = Ecc(space, 0x500);
        // List page: partitions 2 to 11, the first listed one 0 with
        // feature set 1, none from 5 (the FS) on.
        Bytes list = image.Page(4, 2);
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t i = 2 + k;
            PutLe32(list, 16 * k + 8, i == 2 || i >= 5 ? 0 : m.list[Start(i)]);
        }
        PutLe32(list, 160, 3);
        m.pages[{4, 2}] = Ecc(list, 0x500);
    }
    EXPECT_EQ(model[0].phys[23], 37u);
    EXPECT_EQ(model[2].phys[24], 38u);
    EXPECT_EQ(model[1].phys[21], 38u);
    EXPECT_EQ(model[3].phys[2], 3u);
    ExpectDevicesAsModelled(image, Run(0, 11, Run(21, 28)));
}

// "MTK WCT/SE2/CS5 Style V306" 185, feature set 1 with FMD 5: partition 2
// (4-6) reserving 6 blocks, the U-Image 10-11, partition 4 (12-15) with
// block lists and rotated (attribute bit 6), the B-Image 16-17, the FS as
// above; the extended header pages of block 3 keep block 3's own bytes
// around the list values. Bad blocks: socket index 0 inside the reserved partition (5, the
// next partition stays at its place); 1 in the rotated partition (13); 2 an
// FS data block (31); 3 partition 0's second block (1) and the region's
// header block (20, never programmed). Once through the job layer on this
// device, once through the job command on a device of 64 blocks.
namespace {

class WctJobV306 : public WctJobFmd5 {
protected:
    void V306Job(bool command)
    {
        scheme = 185;
        if (command) {
            UseGeometry(64, 8);
            image = MtkWctImage(64, 64, 2048, 128);
        } else {
            UseGeometry(2048, 40);
        }
        FactoryBad(0, {5});
        FactoryBad(1, {13});
        FactoryBad(2, {31});
        FactoryBad(3, {1, 20});
        SetUpFmd5({{0, 2}, {2, 2}, {4, 3, 0, 6}, {10, 2, 0x10}, {12, 4, 0x41}, {16, 2, 0x80}, {20, 8, 4}});
        if (command)
            RunCommand(image);
        else
            ExpectJobPassed(Run(image));
        if (HasFatalFailure())
            return;

        StartModel();
        for (int s = 0; s < 4; ++s) {
            SocketModel& m = model[s];
            ModelCode(s, 6, true);
            ModelRegion(s);
            ModelExHeader(s, true);
            // Space page: the U-Image is partition 3, the bound 5 (the B-Image
            // left out): partition 3's record zero, partition 4's, count
            // 5 - 3 - 1; the slot the U-Image's and the B-Image's first and last
            // blocks.
            Bytes space = image.Page(4, 1);
            PutLe32(space, 4, 1);
            std::fill(space.begin() + 8, space.begin() + 268, 0);
            PutLe32(space, 20, m.list[12]), PutLe32(space, 24, m.list[15]), PutLe32(space, 28, m.list[15]);
            PutLe32(space, 128, m.list[10]), PutLe32(space, 132, m.list[11]);
            PutLe32(space, 136, m.list[16]), PutLe32(space, 140, m.list[17]);
            MtkPage::PutSpaceSum(space);
            m.pages[{4, 1}] = Ecc(space, 0x500);
            // List page: partition 2's record 0 (feature set 1), the U-Image's
            // record the image's, partition 4's, count 5 - 2 - 1.
            Bytes list = image.Page(4, 2);
            for (uint32_t k = 0; k < 10; ++k)
                if (k != 1)
                    PutLe32(list, 16 * k + 8, k == 2 ? m.list[12] : 0);
            std::copy_n("ENFB", 4, list.begin() + 16 * 2 + 12);
            PutLe32(list, 160, 2);
            m.pages[{4, 2}] = Ecc(list, 0x500);
            m.pages[{12, 0}] = Ecc(BlockListPage(s, image, 4, 0), 0x500);
        }
        // The reservation keeps partition 3 at entry 6 + partition 2's first.
        EXPECT_EQ(model[0].phys[6], 7u);
        EXPECT_EQ(model[0].phys[10], 10u);
        // Rotated by one: logical 12 on the second entry, 15 on the first.
        EXPECT_EQ(model[1].phys[12], 14u);
        EXPECT_EQ(model[1].phys[15], 12u);
        EXPECT_EQ(model[3].phys[10], 11u);
        ExpectDevicesAsModelled(image, Run(0, 7, Run(10, 18, Run(21, 28))));
    }
};

} // namespace

TEST_F(WctJobV306, V306WithUAndBImagesAndARotatedPartition) { V306Job(false); }

TEST_F(WctJobV306, V306ThroughTheJobCommand) { V306Job(true); }

namespace {

// "MTK File Trans format" 99 and "MTK NAND FDM 4.5" 157 on the same model:
// partition n + 1 of their features, the list values physical blocks, the
// generated pages with the form A spare code ("Version" 2: the ECC2 groups).
class FileTransJob : public WctJob {
protected:
    struct FtPart {
        uint32_t start, size, code = 1, flag = 0, max = 0;
    };
    std::vector<FtPart> ft;
    uint32_t version = 0;

    void SetFt(std::vector<FtPart> p, uint32_t feature_set = 1)
    {
        ft = p;
        parts.clear();
        for (const FtPart& q : ft)
            parts.push_back({q.start, q.size});
        p.resize(16, FtPart{kNone, 0});
        for (uint32_t n = 0; n < 16; ++n) {
            const std::string name = "MTK Partition " + std::to_string(n + 1) + " ";
            features.push_back({name + "Start", p[n].start});
            features.push_back({name + "Size", p[n].size});
            features.push_back({name + "CodeFlag", p[n].code});
            features.push_back({name + (scheme == 99 ? "MFlag" : "MRFlag"), p[n].flag});
            if (scheme == 157)
                features.push_back({name + "Max blocks", p[n].max});
        }
        if (scheme == 157) {
            features.push_back({"Version", version});
            features.push_back({"Feature set", feature_set});
        }
    }
    Bytes FormA(Bytes page, bool with_value = false, int value = 0) const
    {
        const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::A, 0};
        if (version == 2)
            MediaTekCodes::SetSpareAreaValues_Ver2(sp, page.data(), page.data() + kMain, with_value);
        else
            MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + kMain, with_value, value);
        return page;
    }
    // The FS from block fs in `regions` regions of 256 blocks with `data`
    // data blocks (FS block k's table value k): data block n of a region on
    // its good block n + 1, the pattern block on its first good block with
    // the region's bad blocks + 12 at bytes 64 and 320.
    void ModelFs(int s, const MtkWctImage& image, uint32_t fs, uint32_t regions, uint32_t data)
    {
        SocketModel& m = model[s];
        std::vector<uint32_t> bad(regions, 0), offer(regions, 0);
        for (uint32_t r = 0; r < regions; ++r) {
            for (uint32_t b : m.bad)
                if (b >= fs + 256 * r && b < fs + 256 * (r + 1))
                    ++bad[r];
            offer[r] = (r ? offer[r - 1] : 0) + 244 - bad[r];
            const uint32_t logical = fs + data + r;
            m.phys[logical] = Good(s, fs + 256 * r, 0);
            Bytes pattern = image.Page(logical, 0);
            PutLe32(pattern, 64, bad[r] + 12);
            PutLe32(pattern, 320, bad[r] + 12);
            m.pages[{logical, 0}] = FormA(pattern, true, static_cast<int>(bad[r] + 12));
        }
        uint32_t region = 0, n = 0;
        for (uint32_t k = 0; k < data; ++k) {
            while (k >= offer[region]) {
                ++region;
                n = 0;
            }
            m.phys[fs + k] = Good(s, fs + 256 * region, ++n);
        }
    }
    void FsTable(MtkWctImage& image, uint32_t block, uint32_t entries)
    {
        for (uint32_t k = 0; k < entries; ++k)
            image.PutWord(image.PageOffset(block, 0) + 4 * k, k);
    }
};

} // namespace

// 99: partitions 1 (0-3), 2 (4-6, the list page on its last page) and 3
// (7-9), both with block lists, the FS partition 4 at 16 with two regions
// and 300 data blocks (pattern blocks 316 and 317, the table in image block
// 318) through the job layer on this device, or one region and 40 data
// blocks (pattern block 56) through the job command on a device of 320
// blocks. Bad blocks: socket index 0 in partition 2; 1 in each region (300
// past the FS of one region); 2 on each region's first block; 3 in
// partition 3 and past it.
TEST_F(FileTransJob, FileTransfer)
{
    for (bool command : {false, true}) {
        SCOPED_TRACE(command ? "job command" : "job layer");
        const uint32_t regions = command ? 1 : 2, data = command ? 40 : 300;
        UseGeometry(command ? 320 : 2048, 40);
        dump_blocks = command ? 64 : 0;
        features.clear();
        scheme = 99;
        FactoryBad(0, {5});
        FactoryBad(1, {100, 300});
        FactoryBad(2, {16, 272});
        FactoryBad(3, {8, 12});
        MtkWctImage image(Blocks(), 64, 2048, 128);
        image.MarkBlocks(0, Blocks());
        const uint32_t pattern = 16 + data;
        for (auto [b, p] : {std::pair{0u, 0u}, {4u, 0u}, {4u, 63u}, {7u, 0u}, {9u, 3u}, {20u, 5u}, {pattern, 0u}})
            image.FillPage(b, p, static_cast<uint8_t>(b + p));
        FsTable(image, pattern + regions, data);
        SetFt({{0, 4}, {4, 3, 1, 1}, {7, 3, 1, 1}, {16, 256 * regions, 0, data}});
        if (command)
            RunCommand(image);
        else
            ExpectJobPassed(Run(image));
        ASSERT_FALSE(HasFatalFailure());

        StartModel();
        for (int s = 0; s < 4; ++s) {
            SocketModel& m = model[s];
            for (uint32_t l = 0; l < 16; ++l)
                m.phys[l] = Good(s, 0, l);
            ModelFs(s, image, 16, regions, data);
            m.list = m.phys;
            m.pages[{0, 0}] = FormA(InfoPage(s, image));
            // Partitions 2 to 11: the two code partitions' starts, their
            // tags, the count 3 - 1 in 16 bits.
            Bytes list = image.Page(4, 63);
            for (uint32_t k = 0; k < 10; ++k)
                PutLe32(list, 16 * k + 8, k < 2 ? m.list[Start(k + 1)] : 0);
            std::copy_n("ENFB", 4, list.begin() + 12);
            std::copy_n("ENFB", 4, list.begin() + 16 + 12);
            PutLe16(list, 160, 2);
            m.pages[{4, 63}] = FormA(list);
            m.pages[{4, 0}] = FormA(BlockListPage(s, image, 1, 0));
            m.pages[{7, 0}] = FormA(BlockListPage(s, image, 2, 0));
        }
        EXPECT_EQ(model[0].phys[9], 10u);
        EXPECT_EQ(model[2].phys[pattern], 17u);
        EXPECT_EQ(model[2].phys[16], 18u);
        if (regions == 2) {
            EXPECT_EQ(model[1].phys[16 + 243], 273u); // region 0 offers 243
            EXPECT_EQ(model[2].phys[pattern + 1], 273u);
        }
        ExpectDevicesAsModelled(image, Run(0, 10, Run(16, pattern + regions)));
    }
}

// 157, "Version" 2, "Feature set" 0: partitions 1 (0-1), 2 (2-4, the list
// header, space and list pages), 3 (5-7, block lists) reserving 6 blocks, 4
// (11-12, RESB) after the reservation, the FS partition 5 at 20 of 300
// blocks (one region) with 200 data blocks through the job layer on this
// device, or 40 through the job command on a device of 320 blocks (the
// pattern block after the data, the table in the image block after it).
// Bad blocks: socket index 0 in partition 1; 1 in the FS region; 2 on the
// region's first block; 3 inside the reserved partition.
TEST_F(FileTransJob, Fdm45WithAReservedPartition)
{
    for (bool command : {false, true}) {
        SCOPED_TRACE(command ? "job command" : "job layer");
        const uint32_t data = command ? 40 : 200, pattern = 20 + data;
        UseGeometry(command ? 320 : 2048, 40);
        dump_blocks = command ? 64 : 0;
        features.clear();
        scheme = 157;
        version = 2;
        FactoryBad(0, {1});
        FactoryBad(1, {30});
        FactoryBad(2, {20});
        FactoryBad(3, {6});
        MtkWctImage image(Blocks(), 64, 2048, 128);
        image.MarkBlocks(0, Blocks());
        for (auto [b, p] : {std::pair{0u, 0u}, {2u, 0u}, {2u, 1u}, {2u, 2u}, {5u, 0u}, {11u, 4u}, {30u, 5u}, {pattern, 0u}})
            image.FillPage(b, p, static_cast<uint8_t>(b * 3 + p));
        FsTable(image, pattern + 1, data);
        SetFt({{0, 2}, {2, 3}, {5, 3, 1, 1, 6}, {11, 2, 1, 2}, {20, 300, 0, 0, data}}, 0);
        if (command)
            RunCommand(image);
        else
            ExpectJobPassed(Run(image));
        ASSERT_FALSE(HasFatalFailure());

        StartModel();
        for (int s = 0; s < 4; ++s) {
            SocketModel& m = model[s];
            for (uint32_t l = 0; l < 5; ++l)
                m.phys[l] = Good(s, 0, l);
            for (uint32_t t = 0; t < 3; ++t)
                m.phys[5 + t] = Good(s, m.phys[4] + 1, t);
            for (uint32_t t = 0; t < 2; ++t)
                m.phys[11 + t] = Good(s, m.phys[5] + 6, t);
            ModelFs(s, image, 20, 1, data);
            m.list = m.phys;
            m.pages[{0, 0}] = FormA(InfoPage(s, image));
            Bytes header = image.Page(2, 0);
            const std::string text = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
            std::copy(text.begin(), text.end(), header.begin());
            m.pages[{2, 0}] = header;
            // Space page: partitions 3 and 4 (the reservation's last block,
            // 10, has no place: all ones), count 4 - 2.
            Bytes space = image.Page(2, 1);
            PutLe32(space, 4, 2);
            std::fill(space.begin() + 8, space.begin() + 268, 0);
            PutLe32(space, 8, m.list[5]), PutLe32(space, 12, m.list[7]), PutLe32(space, 16, kNone);
            PutLe32(space, 20, m.list[11]), PutLe32(space, 24, m.list[12]), PutLe32(space, 28, m.list[12]);
            std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
            MtkPage::PutSpaceSum(space);
            m.pages[{2, 1}] = FormA(space);
            Bytes list = image.Page(2, 2);
            for (uint32_t k = 0; k < 10; ++k)
                PutLe32(list, 16 * k + 8, k == 0 ? m.list[5] : k == 1 ? m.list[11] : 0);
            std::copy_n("ENFB", 4, list.begin() + 12);
            std::copy_n("RESB", 4, list.begin() + 16 + 12);
            PutLe32(list, 160, 2);
            m.pages[{2, 2}] = FormA(list);
            m.pages[{5, 0}] = FormA(BlockListPage(s, image, 2, 0));
        }
        // The reservation keeps partition 4 six blocks after partition 3's
        // first block, whatever lies in between.
        EXPECT_EQ(model[3].phys[7], 8u);
        EXPECT_EQ(model[3].phys[11], 11u);
        EXPECT_EQ(model[0].phys[5], 6u);
        EXPECT_EQ(model[0].phys[11], 12u);
        EXPECT_EQ(model[2].phys[pattern], 21u);
        ExpectDevicesAsModelled(image, Run(0, 8, Run(11, 13, Run(20, pattern + 1))));
    }
}
