// "MTK WCT/SE2/CS5 Style V310" 232 through the job command, as its users
// run it: a 64-block device, an IM file made for it, "bad block detection"
// 2, a re-mark text of the user's, a factory bad block on each socket; the
// dumps hold each socket's re-mark block, its CBR and mapping-table pages
// with their BCH code and its FS data where the tables put them. A second
// run over the dumped devices recognises them as re-marked and verifies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "support/MtkImFile.h"
#include "support/ProgsimProcess.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBlocks = 64, kPage = 2176;

Bytes DumpPage(const Bytes& dump, uint32_t block, uint32_t page)
{
    const size_t at = (size_t(block) * 64 + page) * kPage;
    if (dump.size() < at + kPage)
        return {};
    return Bytes(dump.begin() + static_cast<std::ptrdiff_t>(at), dump.begin() + static_cast<std::ptrdiff_t>(at + kPage));
}

} // namespace

// Boot images 1-2 and 3; the CBR at 5 (two blocks), 7-9 with mapping-table
// pages, rotated; the control information blocks 0-19; an FS image 20-49 of
// one region (table block 21, data 22-49 on blocks 22-49, the reserve on
// 50-55, two groups). Bad blocks by socket: 1 block 2 (boot), 2 block 7
// (code), 3 block 25 (data block 3, replaced by entry 29 on block 51), 4
// block 63 (the re-mark block goes to 62).
TEST(MtkV310Command, TwoJobsOverTheSameDevices)
{
    MtkWctImage image(kBlocks, 64, 2048, 128);
    MtkImFile im;
    im.code_images = {{1, 2}, {3, 1}};
    im.images = {{5, 1}, {7, 3, 0x41}, {20, 30, 0x04}};
    im.ctrl = MtkIm::Iota(0, 20);
    image.MarkBlocks(1, kBlocks);
    image.FillPage(5, 0, 0x42);
    image.PutBytes(image.PageOffset(5, 0) + 2000, {0xFF}); // the device's mark byte in the sector format
    image.FillPage(30, 5, 0x17);
    im.WriteTo(image);
    PutCbrCount(image, 5, 1);
    MtkImRegion r{1, 2, 28, 28, 2048, {}};
    for (uint32_t e = 0; e < 34; ++e)
        r.table.push_back((22 + e) << 8 | (e % 2));
    WriteFsRegion(image, 20, 64, r);

    TempDir dir;
    Bytes bytes(image.DataSize());
    image.Read(0, bytes.data(), bytes.size());
    WriteFileBytes(dir / "image.bin", bytes);
    const std::vector<std::string> job = {"--blocks",  "64",         "--scheme",
                                          "232",       "--image",    dir / "image.bin",
                                          "--feature", "bad block detection=2",
                                          "--feature", "Skip Free Pages=1",
                                          "--feature", "MTK: Rmark pattern=USED BLOCK"};
    std::vector<std::string> first = job;
    for (const char* a : {"--bad", "1:2", "--bad", "2:7", "--bad", "3:25", "--bad", "4:63", "--ops", "erase,program,verify",
                          "--dump"})
        first.push_back(a);
    first.push_back(dir / "d1");
    ProgsimOutcome o = RunProgsim(first);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    // Fresh devices: the engine's own scan.
    EXPECT_NE(o.out.find("Use BBMARK_DEFAULT BB mark style As error met"), std::string::npos) << o.out;

    for (int socket = 1; socket <= 4; ++socket) {
        SCOPED_TRACE("socket " + std::to_string(socket));
        const Bytes d = ReadFileBytes(dir / ("d1/socket-" + std::to_string(socket) + ".bin"));
        ASSERT_EQ(d.size(), size_t(kBlocks) * 64 * kPage);
        // The re-mark block: the user's text, the indicator 0x1234.
        Bytes remark(kPage, 0xFF);
        const std::string text = "USED BLOCK";
        std::copy(text.begin(), text.end(), remark.begin());
        remark[512] = 0x34;
        remark[513] = 0x12;
        EXPECT_EQ(DumpPage(d, socket == 4 ? 62 : 63, 0), remark);
        // K = 4: the CBR on blocks 4 and 5, K at byte 64 of its page 0.
        Bytes cbr = image.Page(5, 0);
        MtkPage::PutLe32(cbr, 64, 4);
        EXPECT_EQ(DumpPage(d, 4, 0), MtkIm::Generated(cbr));
        // 7-9 on 6, 7, 8 (socket 2: 6, 8, 9), rotated: 7 on the last of them;
        // the mapping-table page lists the places of 8 and 9.
        const std::array<uint32_t, 3> code = socket == 2 ? std::array<uint32_t, 3>{9, 6, 8}
                                                         : std::array<uint32_t, 3>{8, 6, 7};
        Bytes table(kPage, 0xFF);
        MtkPage::PutLe32(table, 0, code[1]);
        MtkPage::PutLe32(table, 4, code[2]);
        EXPECT_EQ(DumpPage(d, code[0], 0), MtkIm::Generated(table));
        EXPECT_EQ(DumpPage(d, code[1], 0), MtkIm::DeviceFormat(image.Page(8, 0)));
        // FS data block 8 (logical 30) on its entry, block 30.
        EXPECT_EQ(DumpPage(d, 30, 5), MtkIm::DeviceFormat(image.Page(30, 5)));
        // Socket 3's data block 3 (logical 25) on its reserve entry 29.
        EXPECT_EQ(DumpPage(d, socket == 3 ? 51 : 25, 0), MtkIm::DeviceFormat(image.Page(25, 0)));
    }

    // The same devices again: re-marked, their bad blocks from the scheme's
    // scan, every page as the first job left it.
    std::vector<std::string> second = job;
    for (const char* a : {"--ops", "verify", "--devices"})
        second.push_back(a);
    second.push_back(dir / "d1");
    o = RunProgsim(second);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("BBM Use BBMARK_PAGECHECK BB mark style"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Use BBMARK_DEFAULT BB mark style As error met"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("Skt1 bad blocks= < 1> 2,"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nverify        pass        pass        pass        pass\n"), std::string::npos) << o.out;
}
