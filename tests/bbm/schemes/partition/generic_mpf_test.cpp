// "Generic Multiple Partition" (116) and the two schemes that keep its
// partition logic, "X-Loader Skip" (114) and "NFC MPF" (129): the job list
// built by selection, the range checks, the maps and what lands on each
// device, the special-mark lists, zero-filled bad blocks, identities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"
#include "platform/kernel/SimKernel.h"
#include "support/PartitionFixture.h"
#include "support/RandomBytes.h"
#include "support/SchemeChecks.h"
#include "support/SchemeDeviceWalk.h"

namespace {

using Phys = std::array<unsigned long, 4>;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kGenericIds[] = {116, 114, 129};

class GenericMPF : public PartitionSchemeTest {
protected:
    BBMgr_GenericMPF* Generic() { return dynamic_cast<BBMgr_GenericMPF*>(scheme()); }

    // The blocks job list 1 selects, ascending.
    std::vector<uint32_t> Selected(uint32_t blocks = 2048)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < blocks; ++b)
            if (host().Selected(1, b))
                out.push_back(b);
        return out;
    }
};

// 2048 blocks of two small pages keep the device images small.
SchemeGeometry SmallPages()
{
    SchemeGeometry g = Geometry(8, 512, 16);
    g.pages_per_block = 2;
    return g;
}

std::vector<uint16_t> ListUpToEnd(const uint16_t* list)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < 100; ++i) {
        out.push_back(list[i]);
        if (list[i] == 15)
            break;
    }
    return out;
}

} // namespace

// Every block leaves job list 1 in ascending order, then the data blocks of
// each used partition are selected in ascending order, and one commit
// follows; whatever the host had selected before does not count.
TEST_F(GenericMPF, SelectsExactlyTheDataBlocksOfEachUsedPartition)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        std::vector<uint32_t> selected;
    };
    const Case cases[] = {
        {"only partition 1, Start 10, Length 5", {{10, 19, 5}}, BlockRun(10, 5)},
        {"no partition used", {}, {}},
        {"two partitions with reserves", {{0, 119, 100}, {120, 399, 200}},
         [] {
             std::vector<uint32_t> v = BlockRun(0, 100);
             std::vector<uint32_t> second = BlockRun(120, 200);
             v.insert(v.end(), second.begin(), second.end());
             return v;
         }()},
        {"Start at the block count, Length 0", {{2048, 2048, 0}}, {}},
        {"data ending at the last block", {{2000, 2047, 48}}, BlockRun(2000, 48)},
        {"Length above the partition size", {{0, 9, 50}}, BlockRun(0, 50)},
        {"partition 2 unused, partition 3 used", {{0, 9, 5}, {kNone, kNone, kNone}, {100, 199, 10}},
         [] {
             std::vector<uint32_t> v = BlockRun(0, 5);
             std::vector<uint32_t> third = BlockRun(100, 10);
             v.insert(v.end(), third.begin(), third.end());
             return v;
         }()},
    };
    for (uint32_t id : kGenericIds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.name);
            host().SelectAll(1, true);
            SetTable(c.table);
            const size_t sets = host().SectorSets().size();
            const size_t commits = host().SectorCommits().size();
            ASSERT_NE(Build(id), nullptr);
            EXPECT_EQ(Selected(), c.selected);

            const std::vector<sim::SectorSelRecord> made(host().SectorSets().begin() + sets, host().SectorSets().end());
            ASSERT_EQ(made.size(), 2048 + c.selected.size());
            for (uint32_t b = 0; b < 2048; ++b) {
                EXPECT_EQ(made[b].list, 1);
                EXPECT_EQ(made[b].sector, b);
                EXPECT_EQ(made[b].selected, 0);
            }
            for (size_t k = 0; k < c.selected.size(); ++k) {
                EXPECT_EQ(made[2048 + k].list, 1);
                EXPECT_EQ(made[2048 + k].sector, c.selected[k]);
                EXPECT_EQ(made[2048 + k].selected, 1);
            }
            ASSERT_EQ(host().SectorCommits().size() - commits, 1u);
            EXPECT_EQ(host().SectorCommits().back().sets_before, host().SectorSets().size());
            EXPECT_EQ(scheme()->NumBlocksProgGet(), 2048u);
            EXPECT_EQ(scheme()->NumBlocksReadGet(), 2048u);
            Destroy();
        }
    }
}

TEST_F(GenericMPF, RefusesPartitionsOutsideTheDevice)
{
    struct Case {
        const char* name;
        std::vector<PartitionBounds> table;
        const char* missing;
        const char* message;
    };
    const Case cases[] = {
        {"Start beyond the device", {{0, 9, 5}, {2049, kNone, 0}}, nullptr, "Partition Start Address is invalid value."},
        {"Start negative", {{0x80000000u, 10, 0}}, nullptr, "Partition Start Address is invalid value."},
        {"Start at the block count, Length 1", {{2048, 2048, 1}}, nullptr, "Partition Length is invalid value."},
        {"data past the device end", {{2000, 2047, 49}}, nullptr, "Partition Length is invalid value."},
        {"Start + Length negative", {{10, 20, 0x7FFFFFFFu}}, nullptr, "Partition Length is invalid value."},
        // A Length that wraps Start + Length round to a small block would
        // otherwise pass and leave the partition without a selected block.
        {"Start + Length wrapping", {{100, 200, 0xFFFFFF9Cu + 10}}, nullptr, "Partition Length is invalid value."},
        {"End beyond the device", {{0, 2049, 10}}, nullptr, "Partition End Address exceeds device size."},
        // Bad blocks in the first would land its last data on the second's.
        {"data of two partitions overlapping", {{0, 119, 100}, {50, 399, 200}}, nullptr,
         "QMP Partition 2 overlaps QMP Partition 1."},
        {"overlap out of order, after an unused partition", {{300, 399, 50}, {kNone, kNone, 0}, {320, 420, 10}},
         nullptr, "QMP Partition 3 overlaps QMP Partition 1."},
        {"missing feature of an unused partition", {{0, 9, 5}}, "QMP Partition 12 Length",
         "Missing parameter: QMP Partition 12 Length"},
    };
    for (uint32_t id : kGenericIds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + c.name);
            SetTable(c.table);
            if (c.missing)
                host().RemoveFeature(c.missing);
            auto e = Raised([&] { Build(id); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->file, "..\\BBMgr_GenericMPF");
            EXPECT_EQ(e->message, c.message);
            Destroy();
        }
    }
}

// Bad blocks {3, 4} on socket index 1 and {150} on socket index 3; what a
// program job writes to each device, and what a read gives back.
TEST_F(GenericMPF, PlacesEachPartitionsDataAroundEachSocketsBadBlocks)
{
    for (uint32_t id : kGenericIds) {
        SCOPED_TRACE(id);
        for (int socket = 1; socket <= 4; ++socket)
            host().SetSocketActive(socket, true);
        SetTable({{0, 119, 100}, {120, 399, 200}});
        BadBlockMgr* s = Build(id, SmallPages());
        ASSERT_NE(s, nullptr);
        const SocketBadBlocks bad = {{{}, {3, 4}, {}, {150}}};
        ASSERT_FALSE(ReportScan(bad));
        EXPECT_TRUE(host().MisCompares().empty());
        EXPECT_EQ(Generic()->m_dwPartBadBlks[1][0], 2u);
        EXPECT_EQ(Generic()->m_dwPartBadBlks[3][1], 1u);
        const struct {
            unsigned long logical;
            Phys phys;
        } cases[] = {
            {2, {2, 2, 2, 2}},         {3, {3, 5, 3, 3}},         {99, {99, 101, 99, 99}},
            {149, {149, 149, 149, 149}}, {150, {150, 150, 150, 151}}, {319, {319, 319, 319, 320}},
            {400, {kNone, kNone, kNone, kNone}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Translate(c.logical), c.phys) << "logical " << c.logical;

        host().SetImage(RandomBytes(2048 * 2 * 528, id));
        SocketDevices dev(*s);
        EXPECT_EQ(ProgramWalk(*s, host(), dev, bad), std::vector<std::string>{});
        std::vector<uint32_t> data = BlockRun(0, 100);
        for (uint32_t b : BlockRun(120, 200))
            data.push_back(b);
        EXPECT_EQ(PlacementProblems(*s, dev, host().Image(), data, 2048), std::vector<std::string>{});
        std::array<std::vector<uint8_t>, 4> read;
        EXPECT_EQ(ReadWalk(*s, host(), dev, read), std::vector<std::string>{});
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(std::equal(read[k].begin(), read[k].begin() + 100 * dev.block_bytes, host().Image().begin()))
                << "socket index " << k;
        Destroy();
    }
}

// Partition 1 (0..119, 100 blocks of data) keeps a reserve of 20 blocks.
TEST_F(GenericMPF, RejectsASocketShortOfGoodBlocksInAPartition)
{
    struct Case {
        uint32_t bad_count;
        sim::MisComparePolicy policy;
        bool reported;
        bool declined;
    };
    const Case cases[] = {
        {20, sim::MisComparePolicy::Refuse, false, false},
        {21, sim::MisComparePolicy::AcceptKeep, true, false},
        {21, sim::MisComparePolicy::Refuse, true, true},
    };
    for (uint32_t id : kGenericIds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + ": " + std::to_string(c.bad_count));
            host().SetMisComparePolicy(c.policy);
            SetTable({{0, 119, 100}, {120, 399, 200}});
            ASSERT_NE(Build(id), nullptr);
            host().ClearEventLog();
            const size_t reports = host().MisCompares().size();
            SocketBadBlocks bad;
            bad[2] = BlockRun(1, c.bad_count);
            EXPECT_EQ(ReportScan(bad), c.declined);
            EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks").size(), c.reported ? 1u : 0u);
            if (c.reported) {
                EXPECT_EQ(LinesWith(host().EventLog(), "Not enough blocks")[0],
                          "Not enough blocks in partition 0 on DUT2 \n");
                EXPECT_EQ(RejectionMasks(host(), reports), std::vector<uint8_t>{0x4});
            } else {
                EXPECT_EQ(host().MisCompares().size(), reports);
            }
            // Mapping goes on in every case.
            EXPECT_EQ(Translate(1)[2], c.bad_count + 1);
            Destroy();
        }
    }
}

// The generic list is fixed and offered for small pages only; the NFC
// scheme always offers a table of its own and zero-fills bad blocks.
TEST_F(GenericMPF, SpecialMarkListsAndZeroFill)
{
    const std::vector<uint16_t> generic8 = {3, 0, 0, 0, 0, 3, 15};
    const std::vector<uint16_t> generic16 = {1, 0, 0, 0, 0, 1, 15};
    std::vector<uint16_t> nfc8(55, 0);
    nfc8[0] = 3;
    nfc8[53] = 3;
    nfc8[54] = 15;
    struct Case {
        uint32_t id;
        SchemeGeometry geometry;
        bool offered;
        std::vector<uint16_t> list;
        int fill;
    };
    const Case cases[] = {
        {116, Geometry(8, 512, 16), true, generic8, 0},
        {116, Geometry(16, 256, 8), true, generic16, 0},
        {116, Geometry(16, 512, 16), true, generic16, 0},
        {116, Geometry(8, 2048, 128), false, generic8, 0},
        {114, Geometry(8, 512, 16), true, generic8, 0},
        {114, Geometry(8, 2048, 128), false, generic8, 0},
        {129, Geometry(8, 512, 16), true, nfc8, 1},
        {129, Geometry(8, 2048, 128), true, nfc8, 1},
        {129, Geometry(16, 1024, 32), true, generic16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SetTable({{0, 119, 100}});
        ASSERT_NE(Build(c.id, c.geometry), nullptr);
        EXPECT_EQ(scheme()->HasSpecialBBmark() != 0, c.offered);
        EXPECT_EQ(ListUpToEnd(scheme()->GetSpecialBBmark()), c.list);
        // The generic list is built in every case, in 18 bytes.
        ASSERT_NE(Generic()->m_SpecialBBmark_p, nullptr);
        EXPECT_EQ(ListUpToEnd(Generic()->m_SpecialBBmark_p),
                  c.geometry.bus_width == 8 ? generic8 : generic16);
        EXPECT_EQ(scheme()->FillBadBlocksWithZeros(), c.fill);
        Destroy();
    }

    // A bus width of neither 8 nor 16: the NFC scheme refuses at
    // construction, the others at Initialize; the pool is left as it was.
    for (uint32_t id : kGenericIds) {
        SCOPED_TRACE(id);
        SetTable({{0, 119, 100}});
        host().SetFeature(BadBlockMgr::m_spec_func_BB_type, id);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params(Geometry(32, 512, 16));
        BadBlockMgr* built = nullptr;
        auto e = Raised([&] { built = BadBlockMgr::Construct(&p); });
        EXPECT_EQ(e.has_value(), id == 129);
        if (!e) {
            ASSERT_NE(built, nullptr);
            Adopt(built);
            e = Raised([&] { built->Initialize(); });
            Destroy();
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, "device data width specified niether 16 nor 8!?");
    }
}

// The list is one the scheme can do without: no memory for it ends the
// set-up quietly, with the job list built, and a later Initialize builds it.
TEST_F(GenericMPF, GoesOnWithoutTheMarkListWhenTheHostHasNoMemoryForIt)
{
    for (uint32_t id : kGenericIds) {
        SCOPED_TRACE(id);
        SetTable({{10, 19, 5}});
        host().FailAllocation(5); // after the four maps
        BadBlockMgr* s = nullptr;
        EXPECT_FALSE(Raised([&] { s = Build(id, Geometry(8, 512, 16)); }));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Generic()->m_SpecialBBmark_p, nullptr);
        EXPECT_EQ(Selected(), BlockRun(10, 5));
        EXPECT_FALSE(ReportScan({{{}, {12}, {}, {}}}));
        EXPECT_EQ(Translate(12), (Phys{12, 13, 12, 12}));
        s->Initialize();
        EXPECT_EQ(ListUpToEnd(Generic()->m_SpecialBBmark_p), (std::vector<uint16_t>{3, 0, 0, 0, 0, 3, 15}));
        Destroy();
    }
}

TEST_F(GenericMPF, EachSchemeKeepsItsOwnIdentity)
{
    const std::string bases = "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n";
    struct Case {
        uint32_t id;
        const char* name;
        const char* file;
        std::string dtor_trace;
    };
    const Case cases[] = {
        {116, "Generic Multiple Partition", "..\\BBMgr_GenericMPF", bases},
        {114, "X-Loader Skip", "..\\BBMgr_X-Loader_Skip", bases},
        {129, "NFC MPF", "..\\BBMgr_NFC_ECC_Multiple_Partition", "BBMgr_NFC_ECC_Multiple_Parition: dtor\n" + bases},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        BadBlockMgr::BBQueryFn query = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &query));
        void* file = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
        EXPECT_STREQ(static_cast<const char*>(file), c.file);

        SetTable({{0, 119, 100}});
        host().ClearEventLog();
        ASSERT_NE(Build(c.id), nullptr);
        ASSERT_NE(Generic(), nullptr);
        ASSERT_GE(host().EventLog().size(), 2u);
        EXPECT_EQ(host().EventLog()[0], std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(LinesWith(host().EventLog(), "Generic Multiple Partition was built on ").size(), 1u);
        EXPECT_EQ(host().EventLog().back().rfind("Generic Multiple Partition was built on ", 0), 0u);
        sim::clear_debug_text();
        Destroy();
        EXPECT_EQ(sim::debug_text(), c.dtor_trace);
    }
}

// An End equal to the block count passes the reading check; the maps then
// cannot be built.
TEST_F(GenericMPF, AssertsAnEndAtTheBlockCountWhenMapping)
{
    SetTable({{0, 119, 100}, {120, 2048, 1000}});
    ASSERT_NE(Build(116), nullptr);
    auto e = Raised([&] { ReportScan({}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->file, "..\\BBMgr_GenericMPF");
    EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
}
