// A whole job with "Monahans_FX41_MIX" (236) on four sockets of 256 blocks
// of 2048 + 64-byte pages: M 6, R 8; bad blocks in the front (relocated by
// inner 108, its table in block 0's last page), in the FlashFX volume
// (replaced by inner 210, whose map pages carry the marker; the volume's top
// two blocks bad on one socket move them) and in the last R. Every device
// byte for byte, the on-chip ECC off in the front and on in the volume; the
// host's buffers and the pool come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MonahansSpareCodes.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "support/SchemeJobFixture.h"

namespace {

constexpr uint32_t kBlocks = 256, kMonahans = 6, kReserved = 8, kMain = 2048;
constexpr uint32_t kMapBlock = 243; // 6 + the volume's 237
constexpr uint32_t kMc = 0x7FFFFFFF, kFe = 0x7FFFFFFE, kRep = 0x80000000;

struct SocketLayout {
    std::set<uint32_t> bad;
    std::vector<std::pair<uint32_t, uint32_t>> table; // inner 108's entries
    std::map<uint32_t, uint32_t> physical;            // logical -> physical where not its own
    uint32_t copy0;
    std::map<uint32_t, uint32_t> entries;             // inner 210's map
};

const std::array<SocketLayout, 4> kSockets = {{
    {{2}, {{2, 255}}, {{2, 255}}, 246, {{0, kMc}, {1, kMc}}},
    {{4, 100}, {{4, 255}, {100, 254}}, {{4, 255}, {100, 245}}, 246, {{0, kMc}, {1, kMc}, {2, kRep + 94}}},
    {{150, 250}, {{150, 255}, {250, 0xFFFF}}, {{150, 245}}, 246, {{0, kMc}, {1, kMc}, {2, kRep + 144}}},
    {{3, 246, 247}, {{3, 255}, {246, 254}, {247, 253}}, {{3, 255}}, 244, {{0, kFe}, {1, kFe}, {2, kMc}, {3, kMc}}},
}};

class Fx41MixJob : public SchemeJobTest {};

} // namespace

TEST_F(Fx41MixJob, FrontVolumeAndTheirTablesOnEverySocket)
{
    UseFpga(0xF110, 6);
    UsePages(2048, 64, 64);
    UseGeometry(kBlocks, 8);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : kSockets[size_t(s)].bad)
            device(s).AddFactoryBadBlock(b);
    DirtyGoodBlocks();
    const Bytes image = MakeImage(236);
    sim::job::JobSpec spec = JobOf(236);
    spec.features = {{"MONFX41_MIX: Monahans blocks", kMonahans},
                     {"MON: Number of Reserved blocks", kReserved},
                     {"Spare area", 4}};
    spec.ops = {sim::job::Operation::Erase, sim::job::Operation::BlankCheck, sim::job::Operation::Program,
                sim::job::Operation::Verify};
    TraceProgram(spec);
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);
    EXPECT_EQ(std::count(r.event_log.begin(), r.event_log.end(), "Bad blocking scheme = Monahans BBM"), 1);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketLayout& layout = kSockets[size_t(s)];
        std::map<uint32_t, std::set<bool>> ecc; // the on-chip ECC: off in the front, on in the volume
        for (uint32_t l = 0; l < kMapBlock; ++l) {
            auto it = layout.physical.find(l);
            const uint32_t phys = it == layout.physical.end() ? l : it->second;
            ExpectImageBlock(s, phys, image, l);
            ecc[phys] = {l >= kMonahans};
        }
        ecc[layout.copy0] = ecc[layout.copy0 + 1] = {true};
        EXPECT_EQ(ProgramEccStates(s), ecc);
        // Inner 108's table with the image after it and the 6-byte code.
        Bytes table = ImagePage(image, 0, PagesPerBlock() - 1);
        std::fill_n(table.begin(), 4 + 4 * kReserved, 0xFF);
        table[0] = 'N', table[1] = 'R', table[2] = uint8_t(layout.table.size()), table[3] = 0;
        for (size_t k = 0; k < layout.table.size(); ++k) {
            const auto [b, rep] = layout.table[k];
            table[4 + 4 * k] = uint8_t(b), table[5 + 4 * k] = uint8_t(b >> 8);
            table[6 + 4 * k] = uint8_t(rep), table[7 + 4 * k] = uint8_t(rep >> 8);
        }
        monahans_test::PutSixByteCodes(table, kMain, false, 1, false);
        ExpectPage(s, 0, PagesPerBlock() - 1, table);
        // The volume's map blocks: page 0 inner 210's page with the marker,
        // the other pages the image's of the logical map blocks.
        for (uint32_t copy = 0; copy < 2; ++copy) {
            ExpectImageBlock(s, layout.copy0 + copy, image, kMapBlock + copy);
            Bytes page(2112, 0xFF);
            const uint8_t head[32] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xED, 0x00, 0x00,
                                      0x80, 0x11, 0x80, 0x00, 0x00, 0xED, 0x00, 0x00, 0x80, 0x11, 0x80,
                                      0x00, 0x08, 0xFF, 0xFF, 0x05, 0x80, 0x05, 0x80, 0xFF, 0xFF};
            std::copy_n(head, 32, page.begin());
            if (copy)
                page[14] = page[15] = 0xFF;
            for (const auto& [k, v] : layout.entries)
                for (int i = 0; i < 4; ++i)
                    page[32 + 4 * k + i] = uint8_t(v >> (8 * i));
            uint8_t record[3];
            DclEccRecord(DclEccGenerate(page.data(), 512), record);
            std::copy_n(record, 3, page.begin() + kMain + 12);
            std::copy_n(record, 3, page.begin() + kMain + 8);
            const uint8_t marker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy_n(marker, 8, page.begin() + kMain);
            ExpectPage(s, layout.copy0 + copy, 0, page);
        }
    }
    ExpectOtpPages(image);
    ExpectDevices();
}
