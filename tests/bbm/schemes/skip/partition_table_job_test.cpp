// Whole jobs with "Skip in Partitions with Table" (183): refused on this
// device, and on four sockets of a device its layout fits (208 blocks of 4
// pages of 4096 + 128 bytes, the eight table blocks describing 256 data
// blocks from block 72) each socket's paired blocks around its bad pairs,
// the table blocks' pages generated from that socket's map, byte for byte,
// and partition 0 left out of the job.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/PartitionTablePage.h"
#include "support/SchemeJobFixture.h"

namespace {

class PartitionTableJob : public SchemeJobTest {};

} // namespace

TEST_F(PartitionTableJob, ThisDeviceIsRefusedWithAClearMessage)
{
    UseGeometry(8, 2);
    ExpectRefusedAtInitialize(RunJobOf(JobOf(183), MakeImage(1)),
                              "Skip in Partitions with Table needs a main area of at least 3292 bytes for its table "
                              "page, the device has 2048");
    ExpectDevices();
}

TEST_F(PartitionTableJob, TablePagesFollowEachSocketsPairs)
{
    constexpr uint32_t kBlocks = 208, kPages = 4, kT = 64, kD = 72, kFree = 16, kLogical = kBlocks - kFree;
    UsePages(4096, 128, kPages);
    UseGeometry(kBlocks, 16);
    // Index 1: a bad block in the data; 2: a bad table pair; 3: one in
    // partition 0 and the device's last pair.
    FactoryBad(1, {101});
    FactoryBad(2, {70, 71});
    FactoryBad(3, {10, 207});
    DirtyGoodBlocks();
    const SocketTable tables[4] = {
        {[](uint32_t l) { return l; }, kBlocks - kT, 0, 8},
        {[](uint32_t l) { return l < 100 ? l : l + 2; }, kBlocks - kT - 2, 2, 7},
        {[](uint32_t l) { return l < 70 ? l : l + 2; }, kBlocks - kT - 2, 2, 7},
        {[](uint32_t l) { return l >= 10 && l < kT ? l + 2 : l; }, kBlocks - kT - 2, 2, 7},
    };
    const TableLayout layout{4096, kT, kD, kPages, kBlocks, kFree};

    sim::job::JobSpec spec = JobOf(183);
    spec.features = {{"SPWT:Table Partition Block Number", 128},
                     {"SPWT:Data Partition Start Block", kD},
                     {"SPWT:Free Block Numer", kFree}};
    const Bytes image = MakeImage(183);
    const sim::job::JobResult r = RunJobOf(spec, image);
    ExpectPassed(r);

    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        // Partition 0 (logical 0 to 63) is out of the job; the table blocks'
        // pages are generated, every other block is the image's.
        for (uint32_t l = kT; l < kLogical; ++l) {
            const uint32_t phys = tables[s].phys(l);
            for (uint32_t p = 0; p < kPages; ++p)
                ExpectPage(s, phys, p, l < kT + 8 ? layout.Page(ImagePage(image, l, p), l, p, tables[s])
                                                  : ImagePage(image, l, p));
        }
        // The read walks every logical block of the range, partition 0 too,
        // through the socket's map: it returns what the devices hold there.
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < kLogical; ++l)
            for (uint32_t p = 0; p < kPages; ++p) {
                const Bytes page = Expected(s, tables[s].phys(l), p);
                std::copy(page.begin(), page.end(),
                          read.begin() + std::ptrdiff_t((size_t(l) * kPages + p) * PageBytes()));
            }
        ExpectJobRead(s, read);
    }
    ExpectDevices();
}
