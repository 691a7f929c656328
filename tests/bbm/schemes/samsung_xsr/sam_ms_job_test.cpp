// Whole jobs with "Samsung Windows CE style" (16) on four sockets with
// factory bad blocks in the reserve and on the map block's first
// candidates: each device holds the image shifted by one page, every bad
// block's data on its replacement, and the map block with the image's first
// page and the socket's BBFI map, byte for byte; each socket reads back what
// its device holds in logical order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/codes/BBMgr_ECC.h"
#include "support/SchemeJobFixture.h"

namespace {

class SamMsJob : public SchemeJobTest {
protected:
    // What one socket's map must hold: the map block, the count and each
    // bad block's replacement, worked out by hand from the bad blocks.
    struct SocketMap {
        uint32_t map_block;
        uint32_t count;
        std::map<uint32_t, uint32_t> entries;
    };

    // A valid image for mark offset 2: spare bytes 0 to 3 of every block
    // page erased, so that whichever image page lands on a mark page passes
    // the engine's mark check.
    Bytes Image(unsigned seed)
    {
        Bytes image = MakeImage(seed);
        const uint32_t main = geometry().main_words * geometry().BytesPerWord();
        for (uint32_t p = 0; p < Blocks() * PagesPerBlock(); ++p)
            std::fill_n(image.begin() + std::ptrdiff_t(size_t(p) * PageBytes() + main), 4, 0xFF);
        return image;
    }

    // The map buffer from its layout: count, entries, and the spare areas of
    // the complete map pages.
    Bytes MapBuffer(const SocketMap& m, const Bytes& image)
    {
        const uint32_t M = geometry().main_words, S = geometry().spare_words, ws = geometry().BytesPerWord();
        Bytes map(size_t(PageBytes()) * (PagesPerBlock() - 1), 0xFF);
        map[0] = uint8_t(m.count);
        map[1] = uint8_t(m.count >> 8);
        for (const auto& [a, r] : m.entries) {
            const size_t at = 2 * (1 + a + (a + 1) / M * S);
            map[at] = uint8_t(r);
            map[at + 1] = uint8_t(r >> 8);
        }
        for (uint32_t p = 0; (p + 1) * M <= Blocks() + 1; ++p) {
            const size_t at = 2 * ((p + 1) * M + p * S);
            std::copy_n(image.begin() + M * ws, S * ws, map.begin() + std::ptrdiff_t(at));
            make_ecc_512(map.data() + at - M * ws);
            std::copy_n(ecc_gen, 3, map.begin() + std::ptrdiff_t(at + 8));
        }
        return map;
    }

    // Runs the job and expects every device and read-back as the maps say.
    void RunAndCheck(const std::array<SocketMap, 4>& maps, const Bytes& image)
    {
        const sim::job::JobResult r = RunJobOf(JobOf(16), image);
        ExpectPassed(r);
        const uint32_t P = PagesPerBlock(), map_logical = Blocks() - BadMax() - 1;
        for (int s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket index " + std::to_string(s));
            const SocketMap& m = maps[size_t(s)];
            Bytes read(image.size(), 0xFF);
            auto place = [&](uint32_t logical, uint32_t page, const Bytes& bytes) {
                const uint32_t phys = logical == map_logical ? m.map_block
                                      : m.entries.count(logical) ? m.entries.at(logical)
                                                                 : logical;
                ExpectPage(s, phys, page, bytes);
                std::copy(bytes.begin(), bytes.end(),
                          read.begin() + std::ptrdiff_t((size_t(logical) * P + page) * PageBytes()));
            };
            for (uint32_t l = 0; l < map_logical; ++l)
                for (uint32_t b = 0; b < P; ++b)
                    place(l, b, b + 1 < P ? ImagePage(image, l, b + 1) : ImagePage(image, l + 1, 0));
            const Bytes map = MapBuffer(m, image);
            place(map_logical, 0, ImagePage(image, 0, 0));
            for (uint32_t b = 1; b < P; ++b)
                place(map_logical, b,
                      Bytes(map.begin() + std::ptrdiff_t(size_t(b - 1) * PageBytes()),
                            map.begin() + std::ptrdiff_t(size_t(b) * PageBytes())));
            const size_t otp = size_t(Blocks()) * BlockBytes();
            std::copy(image.begin() + std::ptrdiff_t(otp), image.end(), read.begin() + std::ptrdiff_t(otp));
            ExpectJobRead(s, read);
        }
        ExpectOtpPages(image);
        ExpectDevices();
    }
};

} // namespace

// 32 blocks, 4 in the reserve (28-31): the map is logical block 27.
TEST_F(SamMsJob, ShiftedImageAndMapOnEverySocket)
{
    UseGeometry(32, 4);
    FactoryBad(0, {31});     // the map block's first candidate
    FactoryBad(1, {3, 29});  // a data block, and a replacement candidate
    FactoryBad(2, {5, 30});  // the first candidate is bad
    FactoryBad(3, {12});
    DirtyGoodBlocks();
    RunAndCheck({{
                    {30, 2, {{31, 29}}},
                    {31, 3, {{3, 30}, {29, 28}}},
                    {31, 3, {{5, 29}, {30, 28}}},
                    {31, 1, {{12, 30}}},
                }},
                Image(16));
}

// Pages of 64 + 16 bytes, so that a 64-block map fills its first map page:
// that page's spare area (the image's first spare bytes, the code of the 512
// bytes 64 bytes before it in bytes 8 to 10) lands on the device too.
TEST_F(SamMsJob, CompleteMapPageCarriesItsSpareArea)
{
    UseGeometry(64, 4);
    UsePages(64, 16, 64);
    FactoryBad(0, {63});
    FactoryBad(2, {7, 62});
    DirtyGoodBlocks();
    RunAndCheck({{
                    {62, 2, {{63, 61}}},
                    {63, 0, {}},
                    {63, 3, {{7, 61}, {62, 60}}},
                    {63, 0, {}},
                }},
                Image(17));
}

// The accelerated FPGA's state machine writes the same devices, reads the
// same back and tells the host the same: the map block's per-socket pages
// and the fetched next-block pages go through it as through the CPU.
TEST_F(SamMsJob, AcceleratedFpgaWritesTheSameDevices)
{
    std::array<Outcome, 2> outcomes;
    for (int accelerated = 0; accelerated < 2; ++accelerated) {
        UseGeometry(32, 4);
        if (accelerated)
            UseFpga(0xF110, 6);
        FactoryBad(0, {31});
        FactoryBad(2, {5, 30});
        const sim::job::JobResult r = RunJobOf(JobOf(16), Image(16));
        ExpectPassed(r);
        outcomes[size_t(accelerated)] = Record(r);
    }
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Difference(outcomes[1].devices[size_t(s)], outcomes[0].devices[size_t(s)]), "") << s;
        EXPECT_EQ(Difference(outcomes[1].reads[size_t(s)], outcomes[0].reads[size_t(s)]), "") << s;
    }
    EXPECT_EQ(outcomes[1].reports, outcomes[0].reports);
}
