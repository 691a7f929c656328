// Whole jobs of partition schemes on four simulated sockets: the module
// loaded by the simulated host with the scheme's features, Initialize and
// PowerUp with the bad-block scan, erase, blank check, program and verify of
// one image, then each socket's device and read-back held against a layout
// the test builds from the scheme's rules (not from the scheme's maps).
//
//   class MyJob : public PartitionJobTest {};
//   TEST_F(MyJob, Something)
//   {
//       FactoryBad(1, {2, 5});
//       host().SetFeature("Bad block handling type", 26);
//       SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}});
//       StartJob();
//       const auto image = MakeImage(26);
//       RunJob(image);                       // each step answers 0, no report
//       Layout layout = EmptyLayout();
//       PlaceRun(layout, 0, 0, 12);          // image blocks 0-11 from block 0 on
//       PlaceRun(layout, 16, 16, 10);
//       ExpectDevices(image, layout);        // every page of every socket
//       ExpectReadBack(image, ReadPlan(layout, {28, 29, 30, 31}));
//       Finish();
//       ExpectNoReports();
//   }
//
// A bad block is a factory bad block of the device or one the test names
// with ExtraBad (a mark it wrote itself); RunJob keeps what the bad blocks
// hold before the job, and ExpectDevices expects them untouched (or, with
// BadFill::Zeros, their mark pages 0 and 1 filled with zeros).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/EngineFixture.h"
#include "support/PartitionTables.h"

class PartitionJobTest : public EngineTest {
protected:
    static constexpr int64_t kErased = -1;  // a block or page nothing was written to
    static constexpr int64_t kAnyRead = -1; // a logical block the read check passes over
    static constexpr int64_t kLeftOut = -2; // a logical block the read leaves out
    static constexpr int64_t kAsDevice = -3; // reads back as the socket's block of that number holds it

    struct SocketLayout {
        std::vector<int64_t> block; // per physical block: the image block it holds, or kErased
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> pages; // (block, page): a generated page
    };
    using Layout = std::array<SocketLayout, 4>;
    using ReadPlanT = std::array<std::vector<int64_t>, 4>; // per socket and logical block
    enum class BadFill { Untouched, Zeros };

    // Socket index s's bad blocks: the device's factory bad blocks and those
    // named with ExtraBad.
    std::set<uint32_t> Bad(int socket_index);
    void ExtraBad(int socket_index, uint32_t block) { m_extra_bad[static_cast<size_t>(socket_index)].insert(block); }

    Layout EmptyLayout();
    // Image blocks first_image to first_image + count - 1 on each socket's
    // good blocks from `first` on, passing over the socket's blocks in
    // `skip` too, none at or past `limit` (those are left out); per socket,
    // the block after the last one taken.
    using SocketBlocks = std::array<std::set<uint32_t>, 4>;
    std::array<uint32_t, 4> PlaceRun(Layout& layout, std::array<uint32_t, 4> first, uint32_t first_image,
                                     uint32_t count, uint32_t limit = ~0u, const SocketBlocks& skip = {});
    std::array<uint32_t, 4> PlaceRun(Layout& layout, uint32_t first, uint32_t first_image, uint32_t count,
                                     uint32_t limit = ~0u, const SocketBlocks& skip = {})
    {
        return PlaceRun(layout, {first, first, first, first}, first_image, count, limit, skip);
    }

    // Erase, blank check, program and verify over a window of the whole
    // image, each expected to answer 0 with no further report to the host.
    void RunJob(const std::vector<uint8_t>& image);
    // Every page of every block of each socket as the layout says: the
    // image block's page, the generated page, erased, or the bad block as
    // it was before the job (BadFill::Zeros: pages 0 and 1 zero-filled).
    void ExpectDevices(const std::vector<uint8_t>& image, const Layout& layout, BadFill fill = BadFill::Untouched);

    // The read expected of each socket: every image block the layout put on
    // the socket reads back from its own place, the `left_out` logical
    // blocks (no physical block) are left out of every socket's read image,
    // the rest is not checked.
    ReadPlanT ReadPlan(const Layout& layout, const std::vector<uint32_t>& left_out = {});
    // Reads each socket back over a window of the whole image (filled with
    // zeros first) and holds it against the plan and the OTP pages; a socket
    // with an empty plan is not read.
    void ExpectReadBack(const std::vector<uint8_t>& image, const ReadPlanT& plan);

    // No failure report reached the host and the power-down scan found the
    // bad blocks as they were.
    void ExpectNoReports();

    // The blocks job list `list` no longer selects, ascending.
    std::vector<uint32_t> Deselected(int list = 1);

    // An image whose mark pages (0 and 1) carry 0xFF at main-area bytes
    // first to first + count - 1, as the image of a scheme whose mark lies
    // in the main area must.
    std::vector<uint8_t> ImageWithMainMark(unsigned seed, uint32_t first, uint32_t count);

private:
    std::array<std::set<uint32_t>, 4> m_extra_bad;
    // Socket index, block, page: the bad blocks' pages before the job.
    std::map<std::array<uint32_t, 3>, std::vector<uint8_t>> m_bad_before;
};
