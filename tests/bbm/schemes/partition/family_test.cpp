// The family of the QMP partition engine: 26, 296, 231, 217, 105, 283 and
// the partition-count hook. What each keeps of its own: special-mark list,
// names, traces, source file, message texts, commits and page sizes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

class QmpFamily : public PartitionSchemeTest {
protected:
    const char* PrefixOf(uint32_t id) { return id == 283 ? "MMP" : "QMP"; }
};

const std::vector<PartitionBounds> kTwoPartitions = {{0, 119, 100}, {120, 399, 200}};

// The entries before the end code that are not 0, and where the end code is.
struct MarkList {
    std::map<uint32_t, uint16_t> codes;
    uint32_t end;
    bool operator==(const MarkList&) const = default;
};

MarkList Read(const uint16_t* list)
{
    MarkList m{{}, 0};
    uint32_t i = 0;
    for (; list[i] != 15 && i < 10000; ++i)
        if (list[i] != 0)
            m.codes[i] = list[i];
    m.end = i;
    return m;
}

std::string Describe(const MarkList& m)
{
    std::string s;
    for (const auto& [i, c] : m.codes)
        s += std::to_string(i) + ":" + std::to_string(c) + " ";
    return s + "end " + std::to_string(m.end);
}

// A 256-partition engine, as the large customer tables use it.
class Qmp256 : public QmpPartitionEngine<256, false> {
public:
    Qmp256(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
    static constexpr Style kStyle{"..\\Qmp256", "QMP", nullptr, "SKT ", nullptr, true, true};
};

} // namespace

TEST_F(QmpFamily, BuildsEachSchemesSpecialMarkList)
{
    using Features = std::vector<std::pair<const char*, uint32_t>>;
    const Features valid50 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 50}};
    const Features valid2 = {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}};
    auto masks = [&](uint32_t m) {
        Features f = valid2;
        f.push_back({"Bad Block Mark Masks", m});
        return f;
    };
    struct Case {
        uint32_t id;
        SchemeGeometry g;
        Features features;
        MarkList list;
    };
    const SchemeGeometry device = Geometry(8, 2048, 128);
    const Case cases[] = {
        // 26: one entry per spare-area byte.
        {26, device, {}, {{{0, 3}}, 127}},
        {26, device, valid50, {{{0, 3}, {50, 3}}, 127}},
        {26, Geometry(8, 512, 16), {}, {{{0, 3}, {5, 3}}, 15}},
        {26, Geometry(16, 256, 8), {}, {{{0, 1}, {5, 1}}, 15}},
        {26, Geometry(16, 1024, 32), masks(0), {{{0, 1}, {2, 1}}, 63}},
        {26, Geometry(16, 1024, 32), masks(1), {{{0, 3}, {2, 3}}, 63}},
        {26, Geometry(16, 1024, 32), masks(2), {{{0, 5}, {2, 5}}, 63}},
        {26, Geometry(16, 1024, 32), masks(7), {{{0, 1}, {2, 1}}, 63}},
        {26, Geometry(16, 256, 8), masks(1), {{{0, 3}, {2, 3}, {5, 3}}, 15}},
        {26, Geometry(16, 256, 8), masks(2), {{{0, 5}, {2, 5}, {5, 5}}, 15}},
        // 231 and 296 are 26's engine.
        {231, device, valid50, {{{0, 3}, {50, 3}}, 127}},
        {296, device, {}, {{{0, 3}}, 127}},
        // 217: the length follows the main area.
        {217, Geometry(8, 512, 16), {}, {{{0, 3}, {5, 3}}, 15}},
        {217, device, {}, {{{0, 3}}, 63}},
        {217, device, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}}, {{{0, 3}, {62, 3}}, 63}},
        {217, Geometry(8, 4096, 224), {}, {{{0, 3}}, 223}},
        {217, Geometry(8, 8192, 448), {}, {{{0, 3}}, 447}},
        {217, Geometry(16, 256, 8), {}, {{{0, 1}, {5, 1}}, 15}},
        // 105: fixed, no feature read.
        {105, device, valid50, {{{0, 3}, {5, 3}}, 6}},
        {105, Geometry(16, 1024, 64), {}, {{{0, 1}, {5, 1}}, 6}},
        // 283: fixed per bus width.
        {283, device, valid50, {{{0, 3}, {90, 3}}, 224}},
        {283, Geometry(16, 1024, 64), {}, {{{0, 1}, {45, 1}}, 112}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.id) + " bus " + std::to_string(c.g.bus_width) + " main " +
                     std::to_string(c.g.main_words));
        SetTable(kTwoPartitions, PrefixOf(c.id));
        for (const auto& [name, value] : c.features)
            host().SetFeature(name, value);
        BadBlockMgr* s = Build(c.id, c.g);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->HasSpecialBBmark(), 1);
        ASSERT_NE(s->GetSpecialBBmark(), nullptr);
        const MarkList got = Read(s->GetSpecialBBmark());
        EXPECT_EQ(got, c.list) << Describe(got);
        Destroy();
        for (const auto& [name, value] : c.features)
            host().RemoveFeature(name);
    }
}

// Each class keeps its identity: the object built, the traces, the source
// file of its errors, its message texts and its handling of the job list.
TEST_F(QmpFamily, EachSchemeKeepsItsOwnIdentity)
{
    const std::string bases = "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    struct Case {
        uint32_t id;
        const char* name;
        bool is_qualcomm_mpf;
        const char* build_trace; // printed by construction and Initialize
        std::string dtor_trace;
        const char* file;
        const char* short_message;
        size_t commits;
    };
    const Case cases[] = {
        {26, "Qualcomm Multiple Partition style", true, "", "BBMgr_QualcommMPF: dtor\n" + bases,
         "..\\BBMgr_QualcommMPF", "Not enough blocks in partition 0 on SKT 2 \n", 16},
        {296, "MP with MX6 BCH ECC", true, "", "BBMgr_QualcommMPF: dtor\n" + bases, "..\\BBMgr_QualcommMPF",
         "Not enough blocks in partition 0 on SKT 2 \n", 16},
        {231, "QMP with BRCM ECC", true, "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n",
         "BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n" + bases, "..\\BBMgr_QualcommMPF",
         "Not enough blocks in partition 0 on SKT 2 \n", 16},
        {217, "Qualcomm Multiple Partition style", false, "", "BBMgr_Skip_MPF_OMAP: dtor\n" + bases,
         "..\\BBMgr_Skip_MPF_OMAP", "Not enough blocks in partition 0 on SKT 2 \n", 16},
        {105, "Marvell File System", false, "", "BBMgr_Marvell: dtor\n" + bases, "..\\BBMgr_Marvell",
         "Not enough blocks in partition 0 on DUT2 \n", 0},
        {283, "Marvell Multiple Partition style", false, "", "MarvellMPF: dtor\n" + bases, "..\\MarvellMPF",
         "Not enough blocks in partition 0 on SKT 2 \n", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string prefix = PrefixOf(c.id);
        SetTable(kTwoPartitions, prefix);
        host().SelectAll(1, true);
        host().ClearEventLog();
        const size_t commits = host().SectorCommits().size();
        sim::clear_debug_text();
        BadBlockMgr* s = Build(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host().EventLog().front(), std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(dynamic_cast<BBMgr_QualcommMPF*>(s) != nullptr, c.is_qualcomm_mpf);
        const std::string trace = sim::debug_text();
        if (*c.build_trace) {
            EXPECT_NE(trace.find(c.build_trace), std::string::npos) << trace;
        }
        // Every member of the family deselects the same blocks here, where
        // partition 16 is unused.
        EXPECT_EQ(Deselected().size(), 20u + 1728u);
        EXPECT_EQ(host().SectorCommits().size() - commits, c.commits);

        // Partition 1 keeps a reserve of 20 blocks; socket 2 has 21 bad there.
        SocketBadBlocks bad;
        for (uint32_t b = 10; b < 31; ++b)
            bad[2].push_back(b);
        host().ClearEventLog();
        EXPECT_FALSE(ReportScan(bad));
        const std::vector<std::string>& log = host().EventLog();
        EXPECT_NE(std::find(log.begin(), log.end(), c.short_message), log.end());

        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.dtor_trace);

        // Errors name the scheme's source file and the table's own names.
        host().RemoveFeature(prefix + " Partition 9 Start");
        auto e = Raised([&] { Build(c.id); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->file, c.file);
        EXPECT_EQ(e->message, "Missing parameter: " + prefix + " Partition 9 Start");
        Destroy();
    }
}

// Only 26 and its derived classes check the page size; 105 also leaves the
// data behind partition 16 selected and commits nothing.
TEST_F(QmpFamily, PageSizesAndTheTailBehindPartitionSixteen)
{
    std::vector<PartitionBounds> sixteen;
    for (uint32_t k = 0; k < 16; ++k)
        sixteen.push_back({100 * k, 100 * k + 99, 100});
    for (uint32_t id : {26u, 217u, 105u, 283u}) {
        SCOPED_TRACE(id);
        SetTable(sixteen, PrefixOf(id));
        host().SelectAll(1, true);
        auto e = Raised([&] { Build(id, Geometry(8, 1024, 32)); });
        EXPECT_EQ(e.has_value(), id == 26);
        if (e) {
            EXPECT_EQ(e->message, "Page Size is not supported");
        }
        Destroy();
        host().SelectAll(1, true);
        ASSERT_NE(Build(id), nullptr);
        EXPECT_EQ(Deselected().size(), id == 105 ? 0u : 448u);
        Destroy();
    }

    // Without the tail pass nothing stops partition 16 from starting beyond
    // the device; the gap below it is refused instead of deselected.
    sixteen[15] = {3000, kNone, 0};
    SetTable(sixteen);
    const size_t sets = host().SectorSets().size();
    auto e = Raised([&] { Build(105); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_Marvell");
    EXPECT_EQ(e->message, "QMP Partition 16 starts beyond the device end.");
    EXPECT_EQ(host().SectorSets().size(), sets);
}

TEST_F(QmpFamily, FixedListsRefuseOtherBusWidths)
{
    for (uint32_t id : {105u, 283u, 26u, 217u}) {
        SCOPED_TRACE(id);
        SetTable(kTwoPartitions, PrefixOf(id));
        auto e = Raised([&] { Build(id, Geometry(32, 512, 16)); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "device data width specified niether 16 nor 8!?");
        Destroy();
    }
}

TEST_F(QmpFamily, TheRegistryListsTheFamilyInOrder)
{
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {6, "Qualcomm MSM6100 style"}, {26, "Qualcomm Multiple Partition style"}, {105, "Marvell File System"},
        {217, "Qualcomm Multiple Partition style"}, {231, "QMP with BRCM ECC"},
        {283, "Marvell Multiple Partition style"}, {296, "MP with MX6 BCH ECC"},
    };
    std::vector<std::pair<uint32_t, std::string>> listed;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        void* id = nullptr;
        void* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_UNIQUE_ID, &id));
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[k](BadBlockMgr::BBQ_NAME, &name));
        const auto unique_id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
        for (const auto& e : expected)
            if (e.first == unique_id)
                listed.emplace_back(unique_id, static_cast<const char*>(name));
    }
    EXPECT_EQ(listed, expected);
    BadBlockMgr::BBQueryFn query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(6, &query));
    void* file = nullptr;
    ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_Qualcomm");
    void* answer = &file;
    EXPECT_FALSE(query(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &answer));
    EXPECT_EQ(answer, &file);
}

// The partition count is a hook: 256 partitions, 768 required features,
// names built at run time, and the same passes as with 16.
TEST_F(QmpFamily, RunsTheSamePassesOverTwoHundredFiftySixPartitions)
{
    SetTable({{8, 99, 50}}, "QMP", 256);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    BadBlockMgr* s = BadBlockMgr::ConstructScheme<Qmp256>(&p);
    ASSERT_NE(s, nullptr);
    Adopt(s);
    s->Initialize();
    EXPECT_EQ(Deselected().size(), 8u + 1990u);
    EXPECT_FALSE(host().Selected(1, 7));
    EXPECT_TRUE(host().Selected(1, 8));
    EXPECT_FALSE(host().Selected(1, 58));
    EXPECT_EQ(host().SectorCommits().size(), 256u);
    ASSERT_FALSE(ReportScan({{{10}, {}, {}, {}}}));
    EXPECT_EQ(Translate(10)[0], 11u);
    EXPECT_EQ(Translate(100)[0], kNone);
    Destroy();

    host().RemoveFeature("QMP Partition 256 Length");
    s = BadBlockMgr::ConstructScheme<Qmp256>(&p);
    Adopt(s);
    auto e = Raised([&] { s->Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->file, "..\\Qmp256");
    EXPECT_EQ(e->message, "Missing parameter: QMP Partition 256 Length");
}
