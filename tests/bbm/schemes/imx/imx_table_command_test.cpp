// The i.MX controller table schemes (220, 252, 270, 173) and the i.MX31
// skip scheme (134) through the job command, as their users run them: four
// sockets of 32 blocks with factory bad blocks, the top block bad on one
// socket. Each socket's dump holds the image where the maps put it and the
// generated pages: the table copies on its two highest good blocks, or the
// patched boot information in its top four good blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandJobImage.h"
#include "support/ImxTablePages.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace imx_pages;

constexpr uint32_t kBlocks = 32;

// The l-th good block (from 0) of a socket.
uint32_t GoodBlock(const std::set<uint32_t>& bad, uint32_t l)
{
    uint32_t b = 0;
    for (uint32_t n = 0;; ++b)
        if (!bad.count(b) && n++ == l)
            return b;
}

// Bad blocks by socket number: socket 4 block 14, socket 3 blocks 3 and 31,
// socket 2 block 30.
const std::array<std::set<uint32_t>, 5> kBad = {{{}, {}, {30}, {3, 31}, {14}}};
const std::vector<std::string> kBadArgs = {"--bad", "4:14", "--bad", "3:3,31", "--bad", "2:30"};

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ImxTableCommand : public ::testing::TestWithParam<uint32_t> {};

} // namespace

// Partition 1 blocks 0-13 with 10 of data, partition 2 the table area 26-31.
TEST_P(ImxTableCommand, EachSocketsDumpHoldsItsDataAndItsTables)
{
    const uint32_t id = GetParam();
    TempDir dir;
    Bytes image = CommandJobImage(kBlocks);
    if (id == 173)
        std::memcpy(image.data() + 31 * kCommandBlock, "Bbt0\x01\xFF", 6);
    WriteFileBytes(dir / "image.bin", image);
    std::ostringstream f;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        const std::array<uint32_t, 3> v = n == 1 ? std::array<uint32_t, 3>{0, 13, 10}
                                          : n == 2 ? std::array<uint32_t, 3>{26, 31, 2}
                                                   : std::array<uint32_t, 3>{~0u, ~0u, ~0u};
        f << p << "Start=" << v[0] << "\n" << p << "End=" << v[1] << "\n" << p << "Length=" << v[2] << "\n";
    }
    f << "BBT Enabled=0\n";
    const std::string features = f.str();
    WriteFileBytes(dir / "features.txt", Bytes(features.begin(), features.end()));
    const ProgsimOutcome o = RunProgsim(Join({"--blocks", "32", "--scheme", std::to_string(id), "--features",
                                              dir / "features.txt", "--image", dir / "image.bin", "--dump", dir / "dump"},
                                             kBadArgs));
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto& bad = kBad[size_t(socket)];
        const std::vector<uint32_t> listed(bad.begin(), bad.end());
        for (uint32_t l = 0; l < 10; ++l)
            EXPECT_TRUE(CommandBlockIs(dump, GoodBlock(bad, l), image, l)) << "logical block " << l;
        std::vector<uint32_t> copies;
        for (uint32_t b = kBlocks; b-- > 26 && copies.size() < 2;)
            if (!bad.count(b))
                copies.push_back(b);
        for (int c = 0; c < 2; ++c) {
            const uint32_t blk = copies[size_t(c)];
            const bool mirror = c == 1;
            const uint32_t logical = kBlocks - 1 - uint32_t(c);
            SCOPED_TRACE("copy on block " + std::to_string(blk));
            Bytes page0 = CommandPageOf(image, logical, 0);
            Bytes later = CommandPageOf(image, logical, 1);
            switch (id) {
            case 220:
                page0 = NfcTablePage(kCommandPage, listed, mirror, {0, 1, 2, 3});
                break;
            case 252:
                page0 = NfcTablePage(kCommandPage, listed, mirror, {0});
                later = Bytes(kCommandPage, 0xFF);
                break;
            case 270:
                page0 = HammingTablePage(Bytes(kCommandPage, 0xFF), 512, listed, mirror, false);
                later = Bytes(kCommandPage, 0xFF);
                break;
            case 173:
                if (!mirror)
                    page0 = HammingTablePage(page0, 512, listed, false, true);
                break;
            }
            EXPECT_EQ(CommandPageOf(dump, blk, 0), page0);
            EXPECT_EQ(CommandPageOf(dump, blk, 1), later);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxTableCommand, ::testing::Values(220u, 252u, 270u, 173u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });

// 134: the data blocks 0-23 skip each socket's bad blocks; its top four
// good blocks carry the boot information patched for it (52: the block of
// logical 24, 68: its bad-block count, the named entries: their blocks),
// the image behind page 8.
TEST(SkipMx31Command, EachSocketsDumpHoldsItsBootInformation)
{
    TempDir dir;
    Bytes image = CommandJobImage(kBlocks);
    uint8_t* info = image.data() + 28 * kCommandBlock;
    const uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(info, signature, 4);
    auto put = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            info[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    for (size_t i = 0; i < 16; ++i)
        put(Mx31EntryOffset(i) + 4, 255);
    put(Mx31EntryOffset(2) + 4, 1);
    put(Mx31EntryOffset(2) + 8, 12);
    put(Mx31EntryOffset(12) + 4, 1);
    put(Mx31EntryOffset(12) + 8, 31);
    const Bytes area(info, info + 8 * kCommandPage);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o = RunProgsim(Join({"--blocks", "32", "--scheme", "134", "--image", dir / "image.bin",
                                              "--dump", dir / "dump"},
                                             kBadArgs));
    ASSERT_EQ(o.status, 0) << o.out << o.err;

    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes dump = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
        const auto& bad = kBad[size_t(socket)];
        for (uint32_t l = 0; l < 24; ++l)
            EXPECT_TRUE(CommandBlockIs(dump, GoodBlock(bad, l), image, l)) << "logical block " << l;
        uint32_t top[4];
        for (uint32_t p = kBlocks, t = 4; t-- > 0;) {
            do
                --p;
            while (bad.count(p));
            top[t] = p;
        }
        const Bytes patched = Mx31BootArea(area, kCommandPage,
                                           {{52, GoodBlock(bad, 24)},
                                            {68, uint32_t(bad.size())},
                                            {Mx31EntryOffset(2) + 8, GoodBlock(bad, 12)},
                                            {Mx31EntryOffset(12) + 8, top[3]}});
        for (uint32_t t = 0; t < 4; ++t) {
            for (uint32_t p = 0; p < 8; ++p)
                EXPECT_EQ(CommandPageOf(dump, top[t], p),
                          Bytes(patched.begin() + long(p * kCommandPage), patched.begin() + long((p + 1) * kCommandPage)))
                    << "block " << top[t] << " page " << p;
            EXPECT_EQ(CommandPageOf(dump, top[t], 8), CommandPageOf(image, 28 + t, 8)) << "block " << top[t];
        }
    }
}
