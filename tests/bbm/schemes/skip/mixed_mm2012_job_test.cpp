// Whole jobs with "BBM Mixed MM2012" (287): refused on this device after its
// features are read, and on four sockets of a large-page device (2048 + 64
// bytes a page, here 128 blocks of 4 pages) each socket's boot information
// page, the bootloader header pages, the sliding RAW partition and the RSC
// and instance windows around that socket's bad blocks, byte for byte; the
// blocks the scheme leaves unwritten on a socket stay as they were there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/SchemeJobFixture.h"

namespace {

struct Entry {
    uint32_t attribute, start_blk = 0, start_page = 0, size_byte = 0;
};

class MixedMM2012Job : public SchemeJobTest {
protected:
    static constexpr uint32_t kBlocks = 128, kPages = 4, kReserved = 8, kLogical = kBlocks - kReserved;
    static constexpr uint32_t kBlockData = kPages * 2048;
    static constexpr uint32_t kNo = 0xFFFFFFFFu;

    // Three bootloader copies, the RAW partition, an RSC partition with its
    // companion entry, an ARM DSP instance with both images.
    static std::vector<Entry> Table()
    {
        return {
            {0x20000000, 1, 0, 5000},              // bootloader 0: 3 pages
            {0x21000000, 2, 0, 2048},              // bootloader 1: 1 page
            {0x22000000, 3, 0, 6000},              // bootloader 2: 3 pages
            {0x30000000, 4},                       // RAW: blocks 4 to 6
            {0x40ABCDEF, 8, 0, 10 * kBlockData},   // RSC 0: window 8 to 32, data 8 to 17
            {0x70000000, 100, 7, 1234},            // its companion
            {0xA0000000, 40, 0, 20 * kBlockData},  // instance 0: window 40 to 119
            {0xB0000000, 70, 2, 30 * kBlockData},  // its second image
            {0xFFFFFFFF},
        };
    }

    static sim::job::JobSpec Spec(const std::vector<Entry>& table)
    {
        sim::job::JobSpec spec;
        spec.scheme = 287;
        for (uint32_t n = 1; n <= 256; ++n) {
            const Entry e = n <= table.size() ? table[n - 1] : Entry{0};
            const std::string p = "MM2012 Partition " + std::to_string(n) + " ";
            spec.features.push_back({p + "Attribute", e.attribute});
            spec.features.push_back({p + "StartBlk", e.start_blk});
            spec.features.push_back({p + "StartPage", e.start_page});
            spec.features.push_back({p + "SizeByte", e.size_byte});
        }
        spec.features.push_back({"ARMDSP Checksum 0 ", 0x11112222});
        spec.features.push_back({"MON: Number of Reserved blocks", kReserved});
        spec.features.push_back({"bootHeaderVersion", 1});
        spec.features.push_back({"StartBootAddr", 0x80001000});
        return spec;
    }

    static void PutLe(Bytes& v, size_t at, uint32_t x)
    {
        for (int k = 0; k < 4; ++k)
            v[at + size_t(k)] = uint8_t(x >> (8 * k));
    }

    // The boot information page of a socket whose RAW partition starts at
    // `raw` and whose second image starts at `second`.
    Bytes InfoPage(uint32_t raw, uint32_t second)
    {
        Bytes page(PageBytes(), 0xFF);
        const uint32_t first[4] = {40, 20 * kPages, 20 * kBlockData, 0x11112222};
        const uint32_t second_record[6] = {second, 0, 30 * kPages, 30 * kBlockData, 1, 1};
        for (size_t w = 0; w < 4; ++w)
            PutLe(page, 4 * w, first[w]);
        for (size_t w = 0; w < 6; ++w)
            PutLe(page, 100 + 4 * w, second_record[w]);
        const uint32_t raw_record[5] = {raw, raw + 2, 40 + 80, kBlocks - 1, 1};
        for (size_t w = 0; w < 5; ++w)
            PutLe(page, 400 + 4 * w, raw_record[w]);
        const uint32_t rsc[8] = {0xABCDEF, 100, 7, 1234, 8, 0, 10 * kPages, 10 * kBlockData};
        for (size_t w = 0; w < 8; ++w)
            PutLe(page, 420 + 4 * w, rsc[w]);
        page[2044] = 0x34;
        page[2045] = 0x12;
        page[2046] = 0x55;
        page[2047] = 0xAA;
        return page;
    }

    // Version 1 of the bootloader header, words 1 to 3 the copy's own.
    Bytes HeaderPage(uint32_t pages, uint32_t start_blk)
    {
        static const uint32_t kWords[20] = {0xA1ACED00, 0x80001000, 0, 0, 1, 0x40900000, 0x12345678,
                                            0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
                                            0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621,
                                            0x000007DF, 0x10912A0A, 0x00090005};
        Bytes page(PageBytes(), 0xFF);
        std::fill(page.begin(), page.begin() + 512, 0);
        for (size_t w = 0; w < 20; ++w)
            PutLe(page, 4 * w, kWords[w]);
        PutLe(page, 8, pages);
        PutLe(page, 12, start_blk);
        return page;
    }
};

// The standard FPGA (CPU-driven passes) or the accelerated one (the page
// state machine).
class MixedMM2012Paths : public MixedMM2012Job, public ::testing::WithParamInterface<bool> {};

} // namespace

TEST_F(MixedMM2012Job, ThisDeviceIsRefusedAfterItsFeaturesAreRead)
{
    UseGeometry(kBlocks, kReserved);
    ExpectRefusedAtInitialize(RunJobOf(Spec(Table()), MakeImage(1)),
                              "Only Large page devices supportted by this BBM now");
    ExpectDevices();
}

// Index 1: the RAW partition's first block bad (it slides one block up);
// index 2: bootloader block 2 bad and a bad block in the instance window;
// index 3: a bad block in the RSC window and one in the reserved pool.
TEST_P(MixedMM2012Paths, EachSocketHoldsItsOwnLayout)
{
    if (GetParam())
        UseFpga(0xF110, 6);
    UsePages(2048, 64, kPages);
    UseGeometry(kBlocks, kReserved);
    FactoryBad(1, {4});
    FactoryBad(2, {2, 45});
    FactoryBad(3, {9, 125});
    DirtyGoodBlocks();
    const Bytes image = MakeImage(287);
    const sim::job::JobResult r = RunJobOf(Spec(Table()), image);
    ExpectPassed(r);

    // Each socket's map: identity but where its bad blocks move a partition
    // or leave a block without a physical block.
    auto map = [](int s, uint32_t l) -> uint32_t {
        if (s == 1 && l >= 4 && l <= 7)
            return l == 7 ? kNo : l + 1;
        if (s == 2 && l == 2)
            return kNo;
        if (s == 2 && l >= 45 && l <= 119)
            return l == 119 ? kNo : l + 1;
        if (s == 3 && l >= 9 && l <= 32)
            return l == 32 ? kNo : l + 1;
        return l;
    };
    const uint32_t boot_pages[3] = {3, 1, 3};
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const Bytes info = InfoPage(s == 1 ? 5 : 4, s == 2 ? 71 : 70);
        for (uint32_t l = 0; l < kLogical; ++l) {
            const uint32_t phys = map(s, l);
            if (phys == kNo)
                continue;
            for (uint32_t p = 0; p < kPages; ++p) {
                Bytes page = ImagePage(image, l, p);
                if ((l == 0 && p == kPages - 1) || (l == 4 && p == 0))
                    page = info;
                else if (l >= 1 && l <= 3)
                    page = p == 0 ? HeaderPage(boot_pages[l - 1], l) : ImagePage(image, l, p - 1);
                ExpectPage(s, phys, p, page);
            }
        }
    }
    ExpectDevices();
    // The read places every page at its own image position from the block
    // the socket's map names, generated pages included; a block without one
    // is left out.
    for (int s = 0; s < 4; ++s) {
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < kLogical; ++l)
            for (uint32_t p = 0; p < kPages && map(s, l) != kNo; ++p) {
                const Bytes page = Expected(s, map(s, l), p);
                std::copy(page.begin(), page.end(), read.begin() + std::ptrdiff_t((l * kPages + p) * PageBytes()));
            }
        ExpectJobRead(s, read);
    }
}

INSTANTIATE_TEST_SUITE_P(Fpga, MixedMM2012Paths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Accelerated" : "Standard");
                         });
