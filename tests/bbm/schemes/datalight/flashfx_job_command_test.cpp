// FlashFX jobs through the job command on 256 blocks of this device: the
// 4.1 map pages and the Tera header page in the dumps where each socket's
// bad blocks put them, a bad user block in its replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DatalightPages.h"
#include "FlashFx33Header.h"
#include "bbm/schemes/datalight/DatalightCodes.h"
#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using namespace datalight_test;

constexpr uint32_t kBlocks = 256;

Bytes DumpPage(const Bytes& dump, uint32_t block, uint32_t page)
{
    const size_t at = (size_t(block) * kCommandPages + page) * kCommandPage;
    return Bytes(dump.begin() + std::ptrdiff_t(at), dump.begin() + std::ptrdiff_t(at + kCommandPage));
}

} // namespace

TEST(FlashFxJobCommand, FlashFx41MapPagesAndReplacements)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", "210", "--fpga",
                                         "accelerated", "--image", dir / "image.bin", "--ops", "erase,program,verify",
                                         "--bad", "1:255", "--bad", "2:30", "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("\nlog: Bad blocking scheme = Datalight FlashFX Pro 4.1\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nlog: Block Status is stored at #7th byte of spare area, 0 based. will be updated\n"),
              std::string::npos)
        << o.out;
    // Socket 4 (index 0) has none, socket 1 (index 3) its last block, socket
    // 2 (index 2) block 30: the pair, the replacement.
    struct Socket {
        int number;
        uint32_t copy0;
        std::map<uint32_t, uint32_t> entries;
    };
    const Socket sockets[] = {
        {4, 254, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}}},
        {1, 253, {{0, 0x7FFFFFFE}, {1, 0x7FFFFFFF}, {2, 0x7FFFFFFF}}},
        {2, 254, {{0, 0x7FFFFFFF}, {1, 0x7FFFFFFF}, {2, 0x80000000 + 30}}},
    };
    for (const Socket& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.number));
        const Bytes dump = ReadFileBytes(dir / "dump" + "/socket-" + std::to_string(s.number) + ".bin");
        for (int copy : {0, 1}) {
            Bytes want = MapPage(2048, 128, copy, 250, 17, 6, s.entries);
            want[2048 + 7] = 0x0F;
            uint8_t record[3];
            DclEccRecord(DclEccGenerate(want.data(), 512), record);
            std::copy_n(record, 3, want.begin() + 2048 + 12);
            std::copy_n(record, 3, want.begin() + 2048 + 8);
            EXPECT_EQ(DumpPage(dump, s.copy0 + uint32_t(copy), 0), want) << copy;
            EXPECT_EQ(DumpPage(dump, s.copy0 + uint32_t(copy), 1), Bytes(kCommandPage, 0xFF));
        }
        EXPECT_TRUE(CommandBlockIs(dump, s.number == 2 ? 253 : 30, image, 30));
        EXPECT_TRUE(CommandBlockIs(dump, 249, image, 249));
    }
}

TEST(FlashFxJobCommand, TeraHeaderPageAndReplacement)
{
    TempDir dir;
    const std::vector<uint8_t> image = CommandJobImage(kBlocks);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim({"--blocks", std::to_string(kBlocks), "--scheme", "263", "--fpga",
                                         "accelerated", "--image", dir / "image.bin", "--ops", "erase,program,verify",
                                         "--feature", "ECC store from=32", "--bad", "3:255", "--bad", "2:30",
                                         "--dump", dir / "dump"});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // Socket 3 (index 1): the header in 254, 253 recorded; socket 2 (index
    // 2): 30 replaced by 253 below the header blocks 255 and 254.
    struct Socket {
        int number;
        uint32_t header, recorded;
        std::map<uint32_t, uint32_t> entries;
    };
    const Socket sockets[] = {
        {3, 254, 253, {{255, 255}, {254, 0x10000000 | 254}, {253, 0x10000000 | 253}}},
        {2, 255, 254, {{255, 0x10000000 | 255}, {254, 0x10000000 | 254}, {253, 30}}},
    };
    for (const Socket& s : sockets) {
        SCOPED_TRACE("socket " + std::to_string(s.number));
        const Bytes dump = ReadFileBytes(dir / "dump" + "/socket-" + std::to_string(s.number) + ".bin");
        Bytes want = DumpPage(image, 255, 0);
        std::fill_n(want.begin(), 2048, 0xFF);
        const Bytes header = Header({0, 64, 11, 7, kBlocks, s.recorded, s.entries});
        std::copy(header.begin(), header.end(), want.begin());
        PutTeraSpare(want, 2048, 32);
        EXPECT_EQ(DumpPage(dump, s.header, 0), want);
        EXPECT_EQ(DumpPage(dump, s.header, 1), DumpPage(image, 255, 1));
        EXPECT_TRUE(CommandBlockIs(dump, s.number == 2 ? 253 : 30, image, 30));
    }
}
