// The reserved-area schemes without a device-end map through the job
// command, as its users run them: "File System style" and "Lexmark RBA
// style" on 64 blocks (Lexmark's second job started from the first one's
// dumps, reading its lists back), the PAN boot-area schemes on 512; what
// the command prints, each socket's dump and read-out.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ReservedAreaPages.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using namespace reserved_pages;


// Every page of `dump` (blocks from `first`) as `expected` has it: a page
// of an image block at its block, 0xFF elsewhere; the socket's bad blocks
// are not looked at.
void ExpectDump(const Bytes& dump, uint32_t first, uint32_t count, const std::map<std::pair<uint32_t, uint32_t>, Bytes>& expected,
                const std::set<uint32_t>& bad)
{
    // The size is checked first because CommandPageOf cuts the pages out of `dump` by offset. A
    // failed ASSERT leaves this function only, so the calling test goes on with its next socket.
    ASSERT_EQ(dump.size(), size_t(count) * kCommandBlock);
    for (uint32_t b = first; b < first + count; ++b) {
        if (bad.count(b))
            continue;
        for (uint32_t p = 0; p < kCommandPages; ++p) {
            // The keys are device blocks while the dump starts at `first`: with `first` 496, block
            // 511 is looked up as 511 and read from the dump's block 15.
            const auto it = expected.find({b, p});
            const Bytes want = it != expected.end() ? it->second : Bytes(kCommandPage, 0xFF);
            ASSERT_EQ(CommandPageOf(dump, b - first, p), want) << "block " << b << " page " << p;
        }
    }
}

// Block `phys` holds image block `l`.
void Place(std::map<std::pair<uint32_t, uint32_t>, Bytes>& pages, const Bytes& image, uint32_t phys, uint32_t l)
{
    // Entries already under these keys are overwritten, so a test that puts a generated page into
    // block 0 has to do so after placing the image.
    for (uint32_t p = 0; p < kCommandPages; ++p)
        pages[{phys, p}] = CommandPageOf(image, l, p);
}

// Matches a whole output line, so a longer message that merely contains `line` does not count.
// Some messages carry a newline of their own; it is dropped because the search adds one. `line`
// must not be empty, as back() needs a character.
bool Shows(const ProgsimOutcome& o, const std::string& line)
{
    const std::string shown = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    return o.out.find("\nlog: " + shown + "\n") != std::string::npos;
}

// The newlines at both ends pin a whole line of the output.
const std::string kRejected = "\n  power-up   socket 1: rejected for its bad blocks (see the event log)\n";

} // namespace

// 64 blocks, a reserve of 8: socket 3 with user block 5 and reserve block
// 56, socket 2 with user blocks 20 and 30, socket 1 with block 0. The user
// data may fill the 56 blocks before the reserve, not more.
TEST(NoMapJobCommand, FileSystemStyle)
{
    TempDir dir;
    const Bytes image = CommandImageOf(56);
    WriteFileBytes(dir / "image.bin", image);
    const ProgsimOutcome o =
        RunProgsim({"--blocks", "64", "--scheme", "11", "--image", dir / "image.bin", "--bad", "3:5,56", "--bad",
                    "2:20,30", "--bad", "1:0", "--dump", dir / "dump", "--read-out", dir / "read"});
    // The command ends with 1 although three sockets pass, because socket 1 is rejected.
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    // 56 blocks of 64 pages of 2176 bytes, spare included: 56 * 64 * 2176 = 7798784.
    EXPECT_TRUE(Shows(o, "Max user data size = 7798784 bytes")) << o.out;
    // This line and the next are about the same socket, which the one calls Skt1 and the other
    // DUT4.
    EXPECT_TRUE(Shows(o, "Block 0 is bad on Skt1")) << o.out;
    EXPECT_TRUE(Shows(o, "Block 0 for map table is bad on DUT4.")) << o.out;
    EXPECT_NE(o.out.find(kRejected), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nread          -           pass        pass        pass\n"), std::string::npos) << o.out;

    // Image block to the reserve block that holds it. Socket 3's block 5 goes to 57, since 56, the
    // first of the reserve, is bad itself.
    const std::map<int, std::map<uint32_t, uint32_t>> moved = {{3, {{5, 57}}}, {2, {{20, 56}, {30, 57}}}, {4, {}}};
    // The pairs in the map page are more than the moves: a bad reserve block is listed too. Socket
    // 3 has 56 paired with 58, yet no image block goes to 58, so the dump must show 58 erased.
    const std::map<int, std::vector<std::pair<uint32_t, uint32_t>>> entries = {
        {3, {{5, 57}, {56, 58}}}, {2, {{20, 56}, {30, 57}}}, {4, {}}};
    const std::map<int, std::set<uint32_t>> bad = {{1, {0}}, {2, {20, 30}}, {3, {5, 56}}, {4, {}}};
    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        // Stays empty for socket 1, whose dump must therefore be erased everywhere outside its bad
        // block 0.
        std::map<std::pair<uint32_t, uint32_t>, Bytes> pages;
        // The read-out holds the whole device: 64 blocks and the OTP pages.
        Bytes read((size_t(64) * kCommandPages + kCommandOtpPages) * kCommandPage, 0xFF);
        if (socket != 1) {
            for (uint32_t l = 0; l < 56; ++l) {
                const auto m = moved.at(socket).find(l);
                Place(pages, image, m != moved.at(socket).end() ? m->second : l, l);
            }
            // The map page keeps the image's first 8 bytes, then lists each pair as two 16-bit
            // numbers, low byte first. Socket 3 has 05 00 39 00 38 00 3A 00 from byte 8 on; the
            // rest of the page, spare included, is 0xFF.
            Bytes map(kCommandPage, 0xFF);
            std::copy_n(image.begin(), 8, map.begin());
            size_t at = 8;
            for (const auto& [b, r] : entries.at(socket))
                for (uint32_t v : {b, r}) {
                    map[at++] = uint8_t(v);
                    map[at++] = uint8_t(v >> 8);
                }
            // Has to follow the loop over Place, which put the image's own page 0 here.
            pages[{0, 0}] = map;
            // The read-out is in image order: a moved block comes back at its own number, taken
            // from its reserve block, while page 0 of block 0 comes back as the map. Everything
            // from block 56 on stays 0xFF.
            for (uint32_t l = 0; l < 56; ++l)
                for (uint32_t p = 0; p < kCommandPages; ++p) {
                    const auto m = moved.at(socket).find(l);
                    const Bytes page = pages[{m != moved.at(socket).end() ? m->second : l, p}];
                    std::copy(page.begin(), page.end(), read.begin() + (size_t(l) * kCommandPages + p) * kCommandPage);
                }
            EXPECT_TRUE(ReadFileBytes(dir / ("read/socket-" + std::to_string(socket) + ".bin")) == read);
        }
        ExpectDump(ReadFileBytes(dir / ("dump/socket-" + std::to_string(socket) + ".bin")), 0, 64, pages,
                   bad.at(socket));
    }

    // One block over the limit. No bad blocks are given, so the refusal comes from the image's
    // size alone.
    WriteFileBytes(dir / "large.bin", CommandImageOf(57));
    const ProgsimOutcome large = RunProgsim({"--blocks", "64", "--scheme", "11", "--image", dir / "large.bin"});
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.out.find("initialize error 41 at ..\\BadBlockMgr"), std::string::npos) << large.out;
}

// 64 blocks, a reserve of 8: socket 3 with user blocks 5 and 10, socket 2
// with the reserve's top block, socket 1 with block 0 (rejected). The next
// job on the same devices (without socket 1) takes the bad blocks from the
// stored lists and writes the same devices.
TEST(NoMapJobCommand, LexmarkReadsItsListsBack)
{
    TempDir dir;
    const Bytes image = CommandImageOf(16);
    WriteFileBytes(dir / "image.bin", image);
    const std::vector<std::string> features = {"--scheme", "222", "--blocks", "64", "--image", dir / "image.bin",
                                               "--feature", "Lex: Manufactory ID=44", "--feature", "Lex: Device ID=218",
                                               "--feature", "Lex: Number of Reserved blocks=8", "--feature",
                                               "Check BB Marker In DataFile=0"};
    std::vector<std::string> first = features;
    for (const char* a : {"--bad", "3:5,10", "--bad", "2:63", "--bad", "1:0", "--ops", "erase,blank,program,verify"})
        first.push_back(a);
    first.insert(first.end(), {"--dump", dir / "d1"});
    const ProgsimOutcome o = RunProgsim(first);
    ASSERT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find(kRejected), std::string::npos) << o.out;

    // The reserve is handed out from the top down, so 5 gets 63 and 10 gets 62. A bad reserve
    // block is listed with itself and moves no data.
    const std::map<int, std::vector<std::pair<uint32_t, uint32_t>>> lists = {
        {3, {{5, 63}, {10, 62}}}, {2, {{63, 63}}}, {4, {}}};
    const std::map<int, std::set<uint32_t>> bad = {{2, {63}}, {3, {5, 10}}, {4, {}}};
    for (int socket = 2; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        std::map<std::pair<uint32_t, uint32_t>, Bytes> pages;
        for (uint32_t l = 0; l < 16; ++l)
            Place(pages, image, socket == 3 && l == 5 ? 63 : socket == 3 && l == 10 ? 62 : l, l);
        // The reference stays valid when the list page is looked up further down, because
        // inserting into a std::map does not move its elements.
        Bytes& desc = pages[{0, 0}];
        // The IDs share one word: 44 | 218 << 8 is 0xDA2C. 0x1FC00 is 63 * 2048 + 0x400, the place
        // of the list below, counted in main bytes without the spare.
        for (const auto& [at, v] : std::vector<std::pair<size_t, uint32_t>>{
                 {0x44, 44 | 218 << 8}, {0x48, 2048 * 64}, {0x4C, 64u * 2048 * 64}, {0x68, 8}, {0x6C, 0x1FC00},
                 {0x84, 2048}})
            Put32(desc.data() + at, v, false);
        // The code covers the 512 bytes that hold the fields above, so it is computed after they
        // are set.
        ProtectedSectorSpare(desc.data(), desc.data() + 2048);
        Bytes& list = pages[{0, 63}];
        // Only these 256 bytes of the image's page give way to the list; the rest of the 512-byte
        // sector keeps image data, which the code computed below covers as well.
        std::fill_n(list.begin() + 0x400, 0x100, 0xFF);
        size_t at = 0x400;
        for (const auto& [b, r] : lists.at(socket)) {
            // The bad block is in the upper half and its replacement in the lower: 5 to 63 is
            // 0x0005003F.
            Put32(list.data() + at, b << 16 | r, false);
            at += 4;
        }
        // Byte 0x400 starts the third sector, whose 16 spare bytes are at 2048 + 2 * 16 = 2080.
        ProtectedSectorSpare(list.data() + 0x400, list.data() + 2080);
        ExpectDump(ReadFileBytes(dir / ("d1/socket-" + std::to_string(socket) + ".bin")), 0, 64, pages, bad.at(socket));
    }

    std::vector<std::string> second = features;
    // No --bad is passed here: the second job can know the bad blocks only from the devices dumped
    // by the first. Socket 1 is left out, which is why the status is 0 this time.
    second.insert(second.end(), {"--feature", "bad block detection=1", "--devices", dir / "d1", "--sockets", "2,3,4",
                                 "--ops", "erase,program,verify", "--dump", dir / "d2"});
    const ProgsimOutcome again = RunProgsim(second);
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(Shows(again, "BBM Use BBMARK_TABLE BB mark style\n")) << again.out;
    EXPECT_NE(again.out.find("\nlog: Skt3 bad blocks= < 2> 5, 10,"), std::string::npos) << again.out;
    // Whole files are compared, so the bad blocks that ExpectDump skips must agree here too.
    for (int socket = 2; socket <= 4; ++socket)
        EXPECT_TRUE(ReadFileBytes(dir / ("d2/socket-" + std::to_string(socket) + ".bin")) ==
                    ReadFileBytes(dir / ("d1/socket-" + std::to_string(socket) + ".bin")))
            << "socket " << socket;
}

class PanJobCommand : public ::testing::TestWithParam<uint32_t> {};

// 512 blocks: socket 3 with blocks 5 and 7 (to 511 and 510), socket 2 with
// 5 and 511 (5 to 510), socket 1 with 33 in the boot area (rejected). The
// dumps of the first and the last 16 blocks.
TEST_P(PanJobCommand, BootAreaBlocksLandOnTheReserve)
{
    TempDir dir;
    const Bytes image = CommandImageOf(16);
    WriteFileBytes(dir / "image.bin", image);
    std::string many;
    std::set<uint32_t> bad1;
    // One loop fills both the argument and the set, so they cannot differ. Blocks 100 to 132 are
    // 33, one more than the reserve of 32.
    for (uint32_t b = 100; b < 133; ++b) {
        many += (many.empty() ? "" : ",") + std::to_string(b);
        bad1.insert(b);
    }
    const std::map<int, std::set<uint32_t>> bad = {{1, bad1}, {2, {5, 511}}, {3, {5, 7}}, {4, {}}};
    // The job runs once for each window, with a dump directory of its own. The range given to
    // --dump-blocks includes both ends: "496-511" is 16 blocks.
    for (const auto& [first, last] : {std::pair{0u, 15u}, std::pair{496u, 511u}}) {
        const std::string dump = dir / ("dump-" + std::to_string(first));
        const ProgsimOutcome o = RunProgsim(
            {"--blocks", "512", "--scheme", std::to_string(GetParam()), "--fpga", "accelerated", "--ops",
             "erase,blank,program,verify", "--image", dir / "image.bin", "--bad", "3:5,7", "--bad", "2:5,511", "--bad",
             "1:" + many, "--dump", dump, "--dump-blocks", std::to_string(first) + "-" + std::to_string(last)});
        ASSERT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_TRUE(Shows(o, GetParam() == 127 ? "Too many bad blocks in SKT1 (33 bad blks)"
                                               : "Too many bad blocks in Boot Storage Area of SKT1 (33 bad blks)"))
            << o.out;
        EXPECT_NE(o.out.find(kRejected), std::string::npos) << o.out;
        for (int socket = 1; socket <= 4; ++socket) {
            SCOPED_TRACE("socket " + std::to_string(socket) + " from block " + std::to_string(first));
            std::map<std::pair<uint32_t, uint32_t>, Bytes> pages;
            if (socket != 1)
                for (uint32_t l = 0; l < 16; ++l) {
                    // Socket 2 sends block 5 to 510 because 511, the first choice, is bad there;
                    // on socket 3 block 5 takes 511 and leaves 510 to block 7.
                    uint32_t phys = l;
                    if (socket == 3 && l == 5)
                        phys = 511;
                    if (socket == 3 && l == 7)
                        phys = 510;
                    if (socket == 2 && l == 5)
                        phys = 510;
                    // Blocks outside the dumped window are placed too but not looked at. The
                    // window from 0 shows the blocks left in place, the one from 496 the
                    // replacements.
                    Place(pages, image, phys, l);
                }
            ExpectDump(ReadFileBytes(dump + "/socket-" + std::to_string(socket) + ".bin"), first, 16, pages,
                       bad.at(socket));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, PanJobCommand, ::testing::Values(127u, 169u),
                         [](const auto& info) { return "Id" + std::to_string(info.param); });
