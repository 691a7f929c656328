// The schemes with file-system pages through the job command, as its users
// run them, on four sockets with factory bad blocks: "Skip HCC EFFS", "EMP
// File System for SDKR2A" and "ADI With HiFFS System" on 64 blocks (each
// socket's whole dump), "Pantech Bad Block Management" on the device's 2,048
// blocks (the dump of block 0, with the system block, and area 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ReservedAreaPages.h"
#include "bbm/codes/XsrHammingLayouts.h"
#include "bbm/schemes/mediatek/HiffsMapSector.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "support/CommandJobImage.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using reserved_pages::CommandImageOf;


uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// The logical blocks of the 64-block skip schemes: logical l on the l-th
// good block.
uint32_t SkipPhysical(const std::set<uint32_t>& bad, uint32_t l)
{
    for (uint32_t b = 0;; ++b)
        if (!bad.count(b) && l-- == 0)
            return b;
}

struct CommandRun {
    ProgsimOutcome o;
    std::map<int, Bytes> dump; // by socket number
};

CommandRun RunOn(const TempDir& dir, const std::vector<std::string>& args, uint32_t blocks, const std::string& range = "")
{
    std::vector<std::string> all = {"--blocks", std::to_string(blocks), "--fpga", "accelerated", "--ops",
                                    "erase,blank,program,verify", "--image", dir / "image.bin", "--dump", dir / "dump"};
    if (!range.empty())
        all.insert(all.end(), {"--dump-blocks", range});
    all.insert(all.end(), args.begin(), args.end());
    CommandRun r;
    r.o = RunProgsim(all);
    for (int socket = 1; socket <= 4; ++socket)
        r.dump[socket] = ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin"));
    return r;
}

bool Shows(const ProgsimOutcome& o, const std::string& line)
{
    const std::string shown = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    return o.out.find("\nlog: " + shown + "\n") != std::string::npos;
}

const std::map<int, std::set<uint32_t>> kSkipBad = {{1, {1}}, {2, {5, 6}}, {3, {2, 40}}, {4, {}}};

} // namespace

// "Skip HCC EFFS" (socket 1 with block 1) and "EMP File System for SDKR2A"
// (socket 1 rejected for its IFBS block): each socket's skip layout and, for
// 166, the bad-block page in the last page of block 0.
TEST(FileSystemPagesJobCommand, SkipSchemesHoldTheImageAroundEachSocketsBadBlocks)
{
    TempDir dir;
    const Bytes image = CommandImageOf(56);
    WriteFileBytes(dir / "image.bin", image);
    std::vector<std::string> bad;
    for (const auto& [socket, blocks] : kSkipBad) {
        std::string list;
        for (uint32_t b : blocks)
            list += (list.empty() ? "" : ",") + std::to_string(b);
        if (!list.empty())
            bad.insert(bad.end(), {"--bad", std::to_string(socket) + ":" + list});
    }
    for (uint32_t id : {166u, 146u}) {
        SCOPED_TRACE(id);
        std::vector<std::string> args = bad;
        args.insert(args.end(), {"--scheme", std::to_string(id)});
        const CommandRun r = RunOn(dir, args, 64);
        ASSERT_EQ(r.o.status, id == 146 ? 1 : 0) << r.o.out << r.o.err;
        if (id == 146) {
            EXPECT_TRUE(Shows(r.o, "\tIFBS block of DUT4\tis bad\n")) << r.o.out;
            // Reported with data 0, as the scheme reports it.
            EXPECT_NE(r.o.out.find("\n  power-up   socket 1: read failure at address 0x00000000 (block 0, page 0), data "
                                   "0x0\n"),
                      std::string::npos)
                << r.o.out;
        }
        for (int socket = 1; socket <= 4; ++socket) {
            SCOPED_TRACE("socket " + std::to_string(socket));
            const std::set<uint32_t>& sb = kSkipBad.at(socket);
            const Bytes& dump = r.dump.at(socket);
            ASSERT_EQ(dump.size(), size_t(64) * kCommandBlock);
            std::map<std::pair<uint32_t, uint32_t>, Bytes> want;
            if (!(id == 146 && socket == 1))
                for (uint32_t l = 0; l < 56; ++l)
                    for (uint32_t p = 0; p < kCommandPages; ++p)
                        want[{SkipPhysical(sb, l), p}] = CommandPageOf(image, l, p);
            if (id == 166) {
                Bytes page(kCommandPage, 0xFF);
                const uint8_t sig[4] = {0x42, 0x23, 0x1A, 0xBB};
                std::copy(sig, sig + 4, page.begin());
                page[8] = uint8_t(sb.size());
                page[9] = 0;
                size_t at = 10;
                for (uint32_t b : sb) {
                    page[at++] = uint8_t(b);
                    page[at++] = uint8_t(b >> 8);
                }
                const uint32_t crc = BadBlockPageCrc(page.data() + 8, 2040);
                for (int k = 0; k < 4; ++k)
                    page[4 + k] = uint8_t(crc >> (8 * k));
                const uint32_t code = BitPositionCode(page.data(), 2048);
                for (int k = 0; k < 4; ++k)
                    page[2052 + k] = uint8_t(code >> (8 * k));
                const uint8_t end[4] = {0x53, 0x74, 0x98, 0x78};
                std::copy(end, end + 4, page.begin() + 2056);
                want[{0, 63}] = page;
            }
            for (uint32_t b = 0; b < 64; ++b) {
                if (sb.count(b))
                    continue;
                for (uint32_t p = 0; p < kCommandPages; ++p) {
                    const auto it = want.find({b, p});
                    ASSERT_EQ(CommandPageOf(dump, b, p), it != want.end() ? it->second : Bytes(kCommandPage, 0xFF))
                        << "block " << b << " page " << p;
                }
            }
        }
    }
}

// "ADI With HiFFS System" on 64 blocks with 8 bad blocks allowed: a reserve
// of 10 (54 to 63), map blocks 54 and 55, boot code of 6. Socket 3 with a
// bad boot block and a bad user block, socket 2 with the first map block bad
// and a bad reserve block, socket 1 with three bad boot blocks (rejected).
TEST(FileSystemPagesJobCommand, HiffsMapBlocksAndReplacements)
{
    TempDir dir;
    const Bytes image = CommandImageOf(64);
    WriteFileBytes(dir / "image.bin", image);
    const CommandRun r = RunOn(dir, {"--scheme", "163", "--feature", "HiFFS Version=0", "--feature", "BootCode SizeBlock=6",
                              "--bad", "3:2,20", "--bad", "2:54,60", "--bad", "1:1,2,3"},
                        64);
    ASSERT_EQ(r.o.status, 1) << r.o.out << r.o.err;
    EXPECT_TRUE(Shows(r.o, "There are too many bad blocks in boot partition on the device need:3 blocks of padding on "
                           "DUT1 \n"))
        << r.o.out;
    struct Socket {
        int number;
        std::set<uint32_t> bad;
        std::map<uint32_t, uint32_t> moved; // logical -> physical
        uint32_t map0, map1;
        std::map<uint32_t, uint32_t> entries; // index -> value, the rest free
    };
    const std::vector<Socket> sockets = {
        {4, {}, {}, 54, 55, {{0, HiffsMapSector::kMapCopy}, {1, HiffsMapSector::kMapCopy}}},
        {3,
         {2, 20},
         {{2, 3}, {3, 4}, {4, 5}, {5, 6}, {20, 63}},
         54,
         55,
         {{0, HiffsMapSector::kMapCopy}, {1, HiffsMapSector::kMapCopy}, {9, 20}}},
        {2,
         {54, 60},
         {},
         55,
         56,
         {{0, HiffsMapSector::kBad},
          {1, HiffsMapSector::kMapCopy},
          {2, HiffsMapSector::kMapCopy},
          {6, HiffsMapSector::kBad},
          {9, 54}}},
    };
    for (const Socket& sk : sockets) {
        SCOPED_TRACE("socket " + std::to_string(sk.number));
        const Bytes& dump = r.dump.at(sk.number);
        std::map<std::pair<uint32_t, uint32_t>, Bytes> want;
        // Boot blocks 0..5 and user blocks 8..53 carry the image.
        for (uint32_t l = 0; l < 54; ++l) {
            if (l == 6 || l == 7)
                continue;
            const auto m = sk.moved.find(l);
            const uint32_t phys = m != sk.moved.end() ? m->second : l;
            for (uint32_t p = 0; p < kCommandPages; ++p)
                want[{phys, p}] = CommandPageOf(image, l, p);
        }
        std::vector<uint32_t> entries(10, HiffsMapSector::kFree);
        for (const auto& [i, v] : sk.entries)
            entries[i] = v;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t phys = k == 0 ? sk.map0 : sk.map1;
            Bytes page(kCommandPage, 0xFF);
            HiffsMapSector::Write(page.data(), k, 0, entries);
            AdiEcc(page.data(), page.data() + 2048 + 8, 1);
            page[2048 + 14] = 0;
            want[{phys, 0}] = page;
            for (uint32_t p = 1; p < kCommandPages; ++p)
                want[{phys, p}] = Bytes(kCommandPage, 0xFF);
        }
        for (uint32_t b = 0; b < 64; ++b) {
            if (sk.bad.count(b))
                continue;
            for (uint32_t p = 0; p < kCommandPages; ++p) {
                const auto it = want.find({b, p});
                ASSERT_EQ(CommandPageOf(dump, b, p), it != want.end() ? it->second : Bytes(kCommandPage, 0xFF))
                    << "block " << b << " page " << p;
            }
        }
    }
}

// "Pantech Bad Block Management" on 2,048 blocks: boot 10, data 1 of 20,
// data 2 of 30. Socket 3 with bad blocks inside area 0 and in its padding,
// socket 2 with block 1, socket 1 with block 0 (rejected). The first 16
// blocks: block 0's system block pages (their lists) and area 0's data.
TEST(FileSystemPagesJobCommand, PantechSystemBlockAndAreaZero)
{
    TempDir dir;
    const Bytes image = CommandImageOf(16);
    WriteFileBytes(dir / "image.bin", image);
    const CommandRun r = RunOn(dir,
                        {"--scheme", "118", "--feature", "Pantech_Skip: Boot and DMSS Size (in blocks)=10", "--feature",
                         "Pantech_Skip: Data 1 Size (in blocks)=20", "--feature",
                         "Pantech_Skip: Data 2 Size (in blocks)=30", "--bad", "3:3,4,100", "--bad", "2:1", "--bad",
                         "1:0"},
                        2048, "0-15");
    ASSERT_EQ(r.o.status, 1) << r.o.out << r.o.err;
    EXPECT_TRUE(Shows(r.o, "Block 0 is bad on Skt1")) << r.o.out;
    const std::map<int, std::set<uint32_t>> bad = {{2, {1}}, {3, {3, 4}}, {4, {}}};
    for (const auto& [socket, sb] : bad) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes& dump = r.dump.at(socket);
        // Logical 1..9 on area 0's good blocks; pages 8.. of block 0 the
        // image's.
        for (uint32_t l = 1; l < 10; ++l) {
            const uint32_t phys = SkipPhysical(sb, l);
            for (uint32_t p = 0; p < kCommandPages; ++p)
                ASSERT_EQ(CommandPageOf(dump, phys, p), CommandPageOf(image, l, p)) << "logical " << l << " page " << p;
        }
        for (uint32_t p = 8; p < kCommandPages; ++p)
            ASSERT_EQ(CommandPageOf(dump, 0, p), CommandPageOf(image, 0, p)) << "page " << p;
        // The system block: each page's sectors through the sector code; the
        // list of area 0 names the socket's bad blocks met there (not 100).
        Bytes sys;
        for (uint32_t p = 0; p < 8; ++p) {
            const Bytes page = CommandPageOf(dump, 0, p);
            for (uint32_t q = 0; q < 4; ++q) {
                Bytes in(528);
                for (uint32_t i = 0; i < 520; ++i)
                    in[i] = page[528 * q + 4 * (i / 4) + 3 - i % 4];
                Bytes coded = in;
                shm_gen_ecc520(coded.data(), coded.data());
                ASSERT_TRUE(std::equal(coded.begin(), coded.end(), page.begin() + 528 * q)) << p << "/" << q;
                sys.insert(sys.end(), in.begin(), in.begin() + 512);
            }
            EXPECT_EQ(Bytes(page.begin() + 2112, page.end()), Bytes(64, 0xFF));
        }
        EXPECT_EQ(std::string(sys.begin(), sys.begin() + 18), "OKNFS_SYS_FAT_100S");
        std::vector<uint32_t> list;
        for (uint32_t k = 0; k < Le32(sys, 0x0A08); ++k)
            list.push_back(Le32(sys, 0x0A0C + 4 * k));
        std::vector<uint32_t> expected;
        for (uint32_t b : sb)
            expected.push_back(b * 16);
        EXPECT_EQ(list, expected);
    }
    // Socket 1 is untouched: its blocks past the bad block 0 erased.
    const Bytes& untouched = r.dump.at(1);
    EXPECT_TRUE(std::all_of(untouched.begin() + static_cast<std::ptrdiff_t>(kCommandBlock), untouched.end(),
                            [](uint8_t b) { return b == 0xFF; }));
}
