// Whole jobs of partition schemes on four simulated sockets, run through the
// job layer as the programmer's host runs them (platform/job/Job.h: the
// module loaded, Initialize, PowerUp, IDCheck, erase, blank check, program,
// verify, each socket read, PowerDown, signal 4), with windows of eight
// sectors. Each socket's device and read-back are then held against a
// layout the test builds from the scheme's rules (not from its maps).
//
//   class MyJob : public PartitionJobTest {};
//   TEST_F(MyJob, Something)
//   {
//       FactoryBad(1, {2, 5});
//       SetQmpTable(host(), {{0, 15, 12}, {16, 27, 10}});  // features before the job
//       const auto image = MakeImage(26);
//       ExpectPassed(RunJob(image, 26));      // every operation passes, no report
//       Layout layout = EmptyLayout();
//       PlaceRun(layout, 0, 0, 12, 16);       // image blocks 0-11 from block 0 on
//       PlaceRun(layout, 16, 16, 10, 28);
//       ExpectDevices(image, layout);         // every page of every socket
//       ExpectReadBack(image, ReadPlan(layout, {28, 29, 30, 31}));
//   }
//
// Before the job RunJob writes an old page over the last page of every good
// block, so that a block the job neither erased nor programmed shows; then
// it keeps every page of every device. A bad block is a factory bad block of
// the device or one the test names with ExtraBad (a mark it wrote itself);
// ExpectDevices expects bad blocks and kKept blocks as they were before the
// job (bad blocks with BadFill::Zeros: pages 0 and 1 filled with zeros).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/job/Job.h"
#include "support/EngineFixture.h"
#include "support/PartitionTables.h"

class PartitionJobTest : public EngineTest {
protected:
    static constexpr int64_t kErased = -1;   // a block the job erased and left blank
    static constexpr int64_t kKept = -2;     // a block the job did not touch
    static constexpr int64_t kAnyRead = -1;  // a logical block the read check passes over
    static constexpr int64_t kLeftOut = -2;  // a logical block the read leaves out
    static constexpr int64_t kAsDevice = -3; // reads back as the socket's block of that number holds it

    struct SocketLayout {
        std::vector<int64_t> block; // per physical block: the image block it holds, kErased or kKept
        std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> pages; // (block, page): a generated page
        bool otp = true; // the OTP pages hold the image's
    };
    using Layout = std::array<SocketLayout, 4>;
    using ReadPlanT = std::array<std::vector<int64_t>, 4>; // per socket and logical block
    using SocketBlocks = std::array<std::set<uint32_t>, 4>;
    enum class BadFill { Untouched, Zeros };

    // Socket index s's bad blocks: the device's factory bad blocks and those
    // named with ExtraBad.
    std::set<uint32_t> Bad(int socket_index);
    void ExtraBad(int socket_index, uint32_t block) { m_extra_bad[static_cast<size_t>(socket_index)].insert(block); }

    // ---- The job ------------------------------------------------------------
    // A new programmer with that kind of FPGA (before the devices are set
    // up); the job's windows are of the kind that FPGA takes.
    void UseFpgaKind(sim::job::FpgaKind kind);
    // Runs `spec` (its scheme set to `scheme`, its image `image`) through the
    // job layer; each socket's read is kept for ExpectReadBack.
    sim::job::JobResult RunJob(const std::vector<uint8_t>& image, uint32_t scheme, sim::job::JobSpec spec = {});
    // Every operation ran and passed on every socket, no report reached the
    // host, and the power-down scan found the bad blocks as they were.
    static void ExpectPassed(const sim::job::JobResult& r);
    // What the job layer says of every operation, for a failure message.
    static std::string Describe(const sim::job::JobResult& r);
    // The reports the host was sent during `op`.
    static std::vector<sim::MisCompareRecord> Reports(const sim::job::JobResult& r, sim::job::Operation op);
    // The scheme rejected socket index `socket_index` at power-up with one
    // report (operation `op`, address 0, data `data`), the host took the
    // socket out, and every other socket passed every later operation.
    static void ExpectRejectedAtPowerUp(const sim::job::JobResult& r, int socket_index, AlgorithmTypes::DEV_OP_E op,
                                        uint32_t data);
    // The host refused a rejection at power-up: PowerUp raised 553 "unexpected
    // number or position of bad blocks see eventlog" after one report for
    // socket index `socket_index`, no data operation ran, the module was
    // unloaded with every host buffer back.
    static void ExpectStoppedAtPowerUp(const sim::job::JobResult& r, int socket_index);

    // ---- What the devices hold ------------------------------------------------
    Layout EmptyLayout();
    // Image blocks first_image to first_image + count - 1 on each socket's
    // good blocks from `first` on, passing over the socket's blocks in
    // `skip` too, none at or past `limit` (those are left out); per socket,
    // the block after the last one taken.
    std::array<uint32_t, 4> PlaceRun(Layout& layout, std::array<uint32_t, 4> first, uint32_t first_image,
                                     uint32_t count, uint32_t limit = ~0u, const SocketBlocks& skip = {});
    std::array<uint32_t, 4> PlaceRun(Layout& layout, uint32_t first, uint32_t first_image, uint32_t count,
                                     uint32_t limit = ~0u, const SocketBlocks& skip = {})
    {
        return PlaceRun(layout, {first, first, first, first}, first_image, count, limit, skip);
    }
    // Socket index s took no part after power-up: every block as it was.
    void KeptSocket(Layout& layout, int socket_index);
    // Every page of every block of each socket as the layout says: the image
    // block's page, the generated page, erased, or as before the job; the
    // OTP pages the image's (or erased).
    void ExpectDevices(const std::vector<uint8_t>& image, const Layout& layout, BadFill fill = BadFill::Untouched);

    // ---- What each socket read back ------------------------------------------
    // Every image block the layout put on a socket reads back from its own
    // place there, the `left_out` logical blocks (no physical block) are left
    // out of every socket's read image, the rest is not checked.
    ReadPlanT ReadPlan(const Layout& layout, const std::vector<uint32_t>& left_out = {});
    // Each socket's read of the last job (left out: 0xFF, as the host's
    // windows start) against the plan, and its OTP pages; a socket with an
    // empty plan is not checked.
    void ExpectReadBack(const std::vector<uint8_t>& image, const ReadPlanT& plan);

    // The blocks job list `list` no longer selects, ascending.
    std::vector<uint32_t> Deselected(int list = 1);

    // ---- Windows over part of a full-size image --------------------------------
    // For the device's 2048 blocks, whose whole image a test does not hold:
    // page `page` of image block `block` (its own first four bytes, a good
    // block's mark on page 0), image blocks first to first + count - 1, and
    // a window over them (to drive the engine itself: StartJob, Program...).
    std::vector<uint8_t> GeneratedPage(uint32_t block, uint32_t page);
    std::vector<uint8_t> GeneratedBlocks(uint32_t first, uint32_t count);
    ImagePageInfo WindowOverBlocks(std::vector<uint8_t>& bytes, uint32_t first, uint32_t count);
    // Erase, then program and verify each range {first, count} of generated
    // image blocks over a window of its own, each answering 0 without a
    // report to the host.
    void EraseAndProgramRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

    // An image whose mark pages (0 and 1) carry 0xFF at main-area bytes
    // first to first + count - 1, as the image of a scheme whose mark lies
    // in the main area must.
    std::vector<uint8_t> ImageWithMainMark(unsigned seed, uint32_t first, uint32_t count);

private:
    std::array<std::set<uint32_t>, 4> m_extra_bad;
    // Socket index, block, page: every page before the job.
    std::map<std::array<uint32_t, 3>, std::vector<uint8_t>> m_before;
    std::array<std::vector<uint8_t>, 4> m_reads; // by socket index
    uint32_t m_window_kind = IMG_KIND_BUFFER;
};
