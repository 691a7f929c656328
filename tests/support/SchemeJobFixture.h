// Test fixture: whole jobs of the module with one scheme on four simulated
// sockets, and what every socket's device must hold after them, page by
// page.
//
//   class MyTest : public SchemeJobTest {};
//   TEST_F(MyTest, Something)
//   {
//       UseGeometry(8, 2);                        // 8 blocks, 2 bad allowed
//       FactoryBad(1, {2});                       // socket index 1 (socket 3)
//       DirtyGoodBlocks();                        // the erase must clear them
//       const auto image = MakeImage(3);
//       sim::job::JobSpec spec = JobOf(60);       // erase, blank, program, verify, read
//       spec.features = {{"Bad Block Marker Offset", 7}};
//       const sim::job::JobResult r = RunJobOf(spec, image);
//       ExpectPassed(r);
//       for (int s = 0; s < 4; ++s)
//           for (uint32_t l = 0; l < 6; ++l)
//               ExpectImageBlock(s, SkipPhysical(s, l), image, l);
//       ExpectOtpPages(image);
//       ExpectDevices();                          // every page of every socket
//       ExpectJobRead(image, 6);                  // each socket's read image
//   }
//
// RunJobOf runs the job through the job layer (platform/job/Job.h) as the
// programmer's host does: the module loaded, windows of at most 64 sectors
// (JobSpec::window_sectors), accepted failures taking a socket out, each
// socket read into windows of 0xFF, power-down and signal 4. The devices and
// the module's records are the fixture's (UseGeometry, UsePages,
// UseBusWidth16); a test may also drive a module it loaded itself
// (EngineTest::StartJob) and check the devices the same way.
//
// The expectation starts empty: every page of a good block erased, a factory
// bad block as the factory marked it (its first two pages all 0x00, the rest
// erased), the OTP pages erased. A test names what the job wrote
// (ExpectImageBlock, ExpectPage), and keeps blocks it set up itself as they
// were (KeepBlock), and the OTP pages the job wrote (ExpectOtpPages).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "EngineFixture.h"
#include "platform/job/Job.h"

class SchemeJobTest : public EngineTest {
protected:
    using Bytes = std::vector<uint8_t>;

    // Every good block of every socket gets a page of 0x5A on its last page
    // before the job, so that only an erase leaves it blank.
    void DirtyGoodBlocks();

    // ---- A job through the job layer -----------------------------------------
    sim::job::JobSpec JobOf(uint32_t scheme) const;
    // Runs `spec` over `image`; each socket's read image is kept (JobRead).
    sim::job::JobResult RunJobOf(sim::job::JobSpec spec, const Bytes& image);
    // Socket index s's read image of the last job: the image's size, 0xFF
    // where nothing was read.
    const Bytes& JobRead(int s) const { return m_reads[static_cast<size_t>(s)]; }
    // Every operation ran and every socket passed it; otherwise each failure.
    static void ExpectPassed(const sim::job::JobResult& r);
    // Initialize raised 553 with `message`: nothing else ran but the
    // module's unload, and the host got every buffer back.
    static void ExpectRefusedAtInitialize(const sim::job::JobResult& r, const std::string& message);
    // What the job layer says of every operation, for a failure message.
    static std::string Describe(const sim::job::JobResult& r);
    // The read of each socket index in `sockets` in the last job: the
    // image's first `blocks` blocks and its OTP pages, 0xFF elsewhere; the
    // other sockets read nothing (all 0xFF).
    void ExpectJobRead(const Bytes& image, uint32_t blocks, std::vector<int> sockets = {0, 1, 2, 3});
    void ExpectJobRead(int s, const Bytes& expected);

    // The `logical`-th block (from 0) of [0, Blocks()) not in `bad`;
    // Blocks() when there is none.
    uint32_t SkipOver(const std::set<uint32_t>& bad, uint32_t logical) const;

    // ---- What the devices must hold ----------------------------------------
    // Every page of block `phys` of socket index s holds page p of image
    // block `image_block`.
    void ExpectImageBlock(int s, uint32_t phys, const Bytes& image, uint32_t image_block);
    void ExpectPage(int s, uint32_t block, uint32_t page, Bytes bytes);
    // The page is erased (an expectation named before is dropped).
    void ExpectErasedPage(int s, uint32_t block, uint32_t page);
    // Every page of the block as it is now.
    void KeepBlock(int s, uint32_t block);
    // Every block of the socket as it is now.
    void KeepSocket(int s);
    // The OTP pages of the sockets in `sockets` hold the image's.
    void ExpectOtpPages(const Bytes& image, std::vector<int> sockets = {0, 1, 2, 3});
    // Back to the empty expectation (for the next job of a test).
    void ClearExpectations()
    {
        m_pages.clear();
        m_otp.clear();
    }
    // The expectation of a page as it stands.
    Bytes Expected(int s, uint32_t block, uint32_t page);
    // Every page of every block and every OTP page of every socket as
    // expected; a difference names the socket, block, page and first byte.
    void ExpectDevices();
    // The same for blocks [first, end) only (a large device), no OTP pages.
    void ExpectBlocks(uint32_t first, uint32_t end);

    // ---- A whole job's outcome, for comparing two schemes ------------------
    struct Outcome {
        std::array<Bytes, 4> devices; // every page of every block, then the OTP pages
        std::array<Bytes, 4> reads;
        std::vector<std::tuple<int, uint8_t, uint64_t, uint32_t>> reports;
        std::vector<std::string> log;
    };
    // After a job through the job layer: the devices, each socket's read,
    // what the host was told.
    Outcome Record(const sim::job::JobResult& r);

    // The blocks programmed outside the OTP mode, each with the states of
    // the device's on-chip ECC it was programmed with, from one socket's
    // traced cycles (nand().EnableTrace) and the state when the trace began.
    std::map<uint32_t, std::set<bool>> EccAtPrograms(const std::vector<sim::NandCycle>& trace, bool ecc_on = false);
    // Traces the cycles of the job's program operation only, keeping each
    // socket's on-chip ECC state when it begins; after the job,
    // ProgramEccStates(s) is EccAtPrograms of socket index s's program.
    void TraceProgram(sim::job::JobSpec& spec);
    std::map<uint32_t, std::set<bool>> ProgramEccStates(int s);

    // "byte 17: 0x5A, expected 0xFF (3 bytes differ)"; empty when equal.
    static std::string Difference(const Bytes& got, const Bytes& want);

private:
    std::map<std::tuple<int, uint32_t, uint32_t>, Bytes> m_pages;
    std::map<std::pair<int, uint32_t>, Bytes> m_otp;
    std::array<Bytes, 4> m_reads;
    bool m_tracing = false;
    std::array<bool, 4> m_ecc_at_program{};
    // The pages of blocks [first, end) that differ (the first few named).
    int CompareBlocks(uint32_t first, uint32_t end);
    // Compares two read images page by page.
    void CompareRead(const Bytes& read, const Bytes& expected);
};
