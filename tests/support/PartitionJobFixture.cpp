/*
 * Runs whole jobs on the four simulated sockets and checks the outcome against a layout of which
 * image block each device block should hold. RunJob comes first, because it takes the page
 * snapshot and fills the read buffers that the later checks compare with. A test builds the layout
 * from EmptyLayout and PlaceRun; ExpectDevices holds the arrays against it, and ReadPlan turns the
 * same layout into the read-back that ExpectReadBack expects. The helpers at the end bypass the
 * job and give the driver generated data for chosen block ranges.
 */
#include "PartitionJobFixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/job/Image.h"
#include "support/PageWindow.h"
#include "support/TestData.h"
#include "platform/job/NandModule.h"
#include "support/JobOutcome.h"

namespace {

constexpr uint32_t kWindowSectors = 8;

} // namespace

// The union of the blocks BadBlocks reports and the extra ones the test noted for this socket.
// Placement, snapshot and device check all go through here, so they agree on which blocks are bad.
std::set<uint32_t> PartitionJobTest::Bad(int socket_index)
{
    std::set<uint32_t> bad = BadBlocks(socket_index);
    const auto& extra = m_extra_bad[static_cast<size_t>(socket_index)];
    bad.insert(extra.begin(), extra.end());
    return bad;
}

// The local config serves only to obtain the version and revision of this kind. The window kind is
// kept for RunJob, so a call after the job has run has no effect on that job's windows.
void PartitionJobTest::UseFpgaKind(sim::job::FpgaKind kind)
{
    sim::ProgrammerConfig config;
    sim::job::ConfigureFpga(config, kind);
    UseFpga(config.fpga_version, config.fpga_revision);
    m_window_kind = sim::job::WindowKind(kind);
}

sim::job::JobResult PartitionJobTest::RunJob(const std::vector<uint8_t>& image, uint32_t scheme,
                                             sim::job::JobSpec spec)
{
    // An erased page cannot show whether an erase took place, so the last page of each good block
    // gets old data first. A block the layout calls erased then fails in ExpectDevices if the job
    // never erased it.
    std::vector<uint8_t> old(PageBytes(), 0x5A);
    // The first spare byte stays 0xFF, so the old data does not make a good block look bad.
    old[geometry().main_words * geometry().BytesPerWord()] = 0xFF; // not a mark
    m_before.clear();
    for (int s = 0; s < 4; ++s) {
        const auto bad = Bad(s);
        for (uint32_t b = 0; b < Blocks(); ++b) {
            if (!bad.count(b) && device(s).PageErased(b, PagesPerBlock() - 1))
                device(s).SetArrayPage(b, PagesPerBlock() - 1, old);
            // The snapshot is taken after the old data is written, so a block expected to be kept
            // must still hold the 0x5A page.
            for (uint32_t p = 0; p < PagesPerBlock(); ++p)
                m_before[{uint32_t(s), b, p}] = device(s).ArrayPage(b, p);
        }
    }
    // Blocks the job does not read stay 0xFF, which is how ExpectReadBack recognises a block that
    // was left out.
    for (auto& read : m_reads)
        read.assign(image.size(), 0xFF);
    // The spec holds a pointer to this local, which is valid only until RunJob returns.
    const sim::job::BytesImage source(image);
    spec.scheme = scheme;
    spec.image = &source;
    spec.window_sectors = kWindowSectors;
    spec.window_kind = m_window_kind;
    spec.read_out = ReadOutInto(m_reads);
    return sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
}

std::string PartitionJobTest::Describe(const sim::job::JobResult& r)
{
    return DescribeJob(r);
}

void PartitionJobTest::ExpectPassed(const sim::job::JobResult& r)
{
    ExpectJobPassed(r);
    // rfind with position 0 returns 0 only when the line begins with the text, so the same words
    // further along a line do not fail the test.
    for (const auto& line : r.event_log)
        EXPECT_NE(line.rfind("Inconsistent Bad Block Info", 0), 0u) << line;
}

std::vector<sim::MisCompareRecord> PartitionJobTest::Reports(const sim::job::JobResult& r, sim::job::Operation op)
{
    const sim::job::OperationResult* o = r.Find(op);
    // An operation missing from the result and one without reports both give an empty list; use
    // Find where the difference matters.
    return o ? o->reports : std::vector<sim::MisCompareRecord>{};
}

// One socket drops out while the job goes on: the other three must pass each later operation
// without reports. Mask and cell count sockets differently: index 2 is mask 4 in the report, while
// SocketOfBit gives the socket number that Cell takes.
void PartitionJobTest::ExpectRejectedAtPowerUp(const sim::job::JobResult& r, int socket_index,
                                               AlgorithmTypes::DEV_OP_E op, uint32_t data)
{
    using sim::job::Operation;
    using sim::job::Outcome;
    const auto reports = Reports(r, Operation::PowerUp);
    ASSERT_EQ(reports.size(), 1u) << Describe(r);
    EXPECT_EQ(reports[0].op, op);
    EXPECT_EQ(reports[0].socket_mask, 1u << socket_index);
    EXPECT_EQ(reports[0].address, 0u);
    EXPECT_EQ(reports[0].data, data);
    const int rejected = sim::job::SocketOfBit(socket_index);
    EXPECT_EQ(r.Cell(Operation::PowerUp, rejected), Outcome::Fail);
    for (Operation later : {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify,
                            Operation::Read}) {
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_EQ(r.Cell(later, socket), socket == rejected ? Outcome::NotInJob : Outcome::Pass)
                << sim::job::OperationName(later) << " socket " << socket << "\n"
                << Describe(r);
        EXPECT_TRUE(Reports(r, later).empty()) << Describe(r);
    }
    EXPECT_TRUE(r.disconnected);
}

// Here power-up raises an exception and the whole job ends, unlike a rejection of one socket. The
// later operations must still have an entry in the result, marked as not run.
void PartitionJobTest::ExpectStoppedAtPowerUp(const sim::job::JobResult& r, int socket_index)
{
    using sim::job::Operation;
    const sim::job::OperationResult* up = r.Find(Operation::PowerUp);
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(up->raised) << Describe(r);
    EXPECT_EQ(up->exception.code, 553u);
    EXPECT_EQ(up->exception.message, "unexpected number or position of bad blocks see eventlog");
    ASSERT_EQ(up->reports.size(), 1u);
    EXPECT_EQ(up->reports[0].socket_mask, 1u << socket_index);
    for (Operation op : {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify,
                         Operation::Read}) {
        ASSERT_NE(r.Find(op), nullptr);
        EXPECT_FALSE(r.Find(op)->ran) << sim::job::OperationName(op);
    }
    EXPECT_TRUE(r.disconnected);
}

PartitionJobTest::Layout PartitionJobTest::EmptyLayout()
{
    Layout layout;
    for (auto& s : layout)
        s.block.assign(Blocks(), kErased);
    return layout;
}

// Places consecutive image blocks on each socket's usable blocks in ascending order, passing over
// bad and `skip` blocks. With first 10, block 11 bad, first_image 100 and count 3, blocks 10, 12
// and 13 get 100, 101 and 102, and 14 is returned. The returned block may itself be bad; a
// following run that starts there steps over it.
std::array<uint32_t, 4> PartitionJobTest::PlaceRun(Layout& layout, std::array<uint32_t, 4> first,
                                                   uint32_t first_image, uint32_t count, uint32_t limit,
                                                   const SocketBlocks& skip)
{
    std::array<uint32_t, 4> next{};
    for (int s = 0; s < 4; ++s) {
        auto bad = Bad(s);
        bad.insert(skip[static_cast<size_t>(s)].begin(), skip[static_cast<size_t>(s)].end());
        uint32_t b = first[static_cast<size_t>(s)];
        for (uint32_t k = 0; k < count; ++k) {
            while (bad.count(b))
                ++b;
            // Image blocks that no longer fit below the limit are dropped without a failure.
            // ReadPlan then leaves them at kAnyRead.
            if (b >= limit || b >= Blocks())
                break;
            EXPECT_EQ(layout[static_cast<size_t>(s)].block[b], kErased)
                << "the layout puts two image blocks on block " << b << " of socket index " << s;
            layout[static_cast<size_t>(s)].block[b] = first_image + k;
            ++b;
        }
        next[static_cast<size_t>(s)] = b;
    }
    return next;
}

void PartitionJobTest::KeptSocket(Layout& layout, int socket_index)
{
    SocketLayout& l = layout[static_cast<size_t>(socket_index)];
    l.block.assign(Blocks(), kKept);
    // ExpectDevices looks at generated pages before it looks at kKept, so leftover entries would
    // override the expectation that nothing changed.
    l.pages.clear();
    // With otp false the OTP pages are expected to be blank, not compared with a snapshot.
    l.otp = false;
}

// The order of the cases matters: a bad block comes first, then a generated page, and only then
// the block's own entry. A generated page can therefore replace a single page of an image, kept or
// erased block, but has no effect on a bad one. The first mismatch ends the check for all
// remaining sockets.
void PartitionJobTest::ExpectDevices(const std::vector<uint8_t>& image, const Layout& layout, BadFill fill)
{
    const std::vector<uint8_t> zeros(PageBytes(), 0x00);
    const std::vector<uint8_t> blank(PageBytes(), 0xFF);
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const SocketLayout& l = layout[static_cast<size_t>(s)];
        const auto bad = Bad(s);
        for (uint32_t b = 0; b < Blocks(); ++b) {
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const auto page = device(s).ArrayPage(b, p);
                const auto generated = l.pages.find({b, p});
                const auto before = m_before.find({uint32_t(s), b, p});
                ASSERT_NE(before, m_before.end()) << "RunJob did not run";
                if (bad.count(b)) {
                    ASSERT_TRUE(l.block[b] == kErased || l.block[b] == kKept)
                        << "the layout puts data on bad block " << b;
                    // Zero fill covers pages 0 and 1 only; the other pages of a bad block, and all
                    // pages of a kept one, must match the snapshot.
                    if (fill == BadFill::Zeros && p < 2 && l.block[b] != kKept)
                        ASSERT_EQ(page, zeros) << "bad block " << b << " page " << p << " not zero-filled";
                    else
                        ASSERT_EQ(page, before->second) << "bad block " << b << " page " << p << " changed";
                } else if (generated != l.pages.end()) {
                    ASSERT_EQ(page, generated->second) << "block " << b << " page " << p << " (generated)";
                } else if (l.block[b] == kKept) {
                    ASSERT_EQ(page, before->second) << "block " << b << " page " << p << " changed";
                } else if (l.block[b] == kErased) {
                    ASSERT_TRUE(device(s).PageErased(b, p)) << "block " << b << " page " << p << " not erased";
                } else {
                    ASSERT_EQ(page, ImagePage(image, static_cast<uint32_t>(l.block[b]), p))
                        << "block " << b << " page " << p << " (image block " << l.block[b] << ")";
                }
            }
        }
        for (uint32_t i = 0; i < kOtpPages; ++i)
            ASSERT_EQ(device(s).OtpPage(i), l.otp ? ImageOtpPage(image, i) : blank) << "OTP page " << i;
    }
}

// The layout is indexed by device block, the plan by logical block. If device block 12 holds image
// block 101, entry 101 becomes 101, wherever the block was placed. Image block numbers and
// `left_out` must be below Blocks().
PartitionJobTest::ReadPlanT PartitionJobTest::ReadPlan(const Layout& layout, const std::vector<uint32_t>& left_out)
{
    ReadPlanT plan;
    for (int s = 0; s < 4; ++s) {
        auto& p = plan[static_cast<size_t>(s)];
        p.assign(Blocks(), kAnyRead);
        for (int64_t k : layout[static_cast<size_t>(s)].block)
            if (k >= 0)
                p[static_cast<size_t>(k)] = k;
        // Written last, so a block left out of the read wins even if the layout placed it.
        for (uint32_t l : left_out)
            p[l] = kLeftOut;
    }
    return plan;
}

// An empty plan skips its socket, OTP pages included. The image must hold the OTP pages directly
// behind its Blocks() blocks, since they are compared at that offset whatever the layout's otp
// flag says.
void PartitionJobTest::ExpectReadBack(const std::vector<uint8_t>& image, const ReadPlanT& plan)
{
    const size_t block_bytes = BlockBytes();
    const std::vector<uint8_t> blank(block_bytes, 0xFF);
    for (int s = 0; s < 4; ++s) {
        if (plan[static_cast<size_t>(s)].empty())
            continue;
        SCOPED_TRACE("read of socket index " + std::to_string(s));
        const std::vector<uint8_t>& read = m_reads[static_cast<size_t>(s)];
        ASSERT_EQ(read.size(), image.size());
        for (uint32_t l = 0; l < Blocks(); ++l) {
            const int64_t want = plan[static_cast<size_t>(s)][l];
            if (want == kAnyRead)
                continue;
            const auto at = read.begin() + static_cast<std::ptrdiff_t>(l * block_bytes);
            const std::vector<uint8_t> got(at, at + static_cast<std::ptrdiff_t>(block_bytes));
            if (want == kLeftOut) {
                EXPECT_TRUE(got == blank) << "logical block " << l << " was read";
            } else if (want == kAsDevice) {
                // Logical block l is compared with the device block of the same number, with no
                // remapping.
                for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                    const auto held = device(s).ArrayPage(l, p);
                    EXPECT_TRUE(std::equal(held.begin(), held.end(),
                                           got.begin() + static_cast<std::ptrdiff_t>(p * PageBytes())))
                        << "logical block " << l << " page " << p << " does not read back as the device holds it";
                }
            } else {
                const auto from = image.begin() + static_cast<std::ptrdiff_t>(uint64_t(want) * block_bytes);
                EXPECT_TRUE(std::equal(got.begin(), got.end(), from))
                    << "logical block " << l << " does not read back as image block " << want;
            }
        }
        for (uint32_t i = 0; i < kOtpPages; ++i) {
            const auto at = read.begin() + static_cast<std::ptrdiff_t>(Blocks() * block_bytes + i * PageBytes());
            EXPECT_TRUE(std::equal(at, at + PageBytes(), ImageOtpPage(image, i).begin())) << "OTP page " << i;
        }
    }
}

std::vector<uint32_t> PartitionJobTest::Deselected(int list)
{
    std::vector<uint32_t> out;
    for (uint32_t b = 0; b < Blocks(); ++b)
        if (!host().Selected(list, b))
            out.push_back(b);
    return out;
}

// `first` is a byte offset within the page. The sum of `first` and `count` must not exceed
// PageBytes(), or the fill runs into the next page.
std::vector<uint8_t> PartitionJobTest::ImageWithMainMark(unsigned seed, uint32_t first, uint32_t count)
{
    std::vector<uint8_t> image = MakeImage(seed);
    for (uint32_t b = 0; b < Blocks(); ++b)
        for (uint32_t p = 0; p < 2; ++p)
            std::fill_n(image.begin() + static_cast<std::ptrdiff_t>((size_t(b) * PagesPerBlock() + p) * PageBytes() + first),
                        count, 0xFF);
    return image;
}

std::vector<uint8_t> PartitionJobTest::GeneratedPage(uint32_t block, uint32_t page)
{
    // The seed wraps at 256 and repeats: block 0 page 7 and block 1 page 0 both give 7. The tag in
    // the first four bytes tells such pages apart; with 64 pages a block they carry 7 and 64.
    auto bytes = TestPattern(PageBytes(), static_cast<uint8_t>(block * 7 + page));
    const uint32_t tag = block * PagesPerBlock() + page;
    std::memcpy(bytes.data(), &tag, sizeof tag);
    // Keeps the pattern from leaving a bad-block mark in the first spare byte of page 0.
    if (page == 0)
        bytes[geometry().main_words * geometry().BytesPerWord()] = 0xFF;
    return bytes;
}

std::vector<uint8_t> PartitionJobTest::GeneratedBlocks(uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes;
    for (uint32_t b = first; b < first + count; ++b)
        for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
            const auto page = GeneratedPage(b, p);
            bytes.insert(bytes.end(), page.begin(), page.end());
        }
    return bytes;
}

// `bytes` starts with block `first`, not block 0, and must outlive the window. A count of 0 will
// not do, as the window's end points at the last byte.
ImagePageInfo PartitionJobTest::WindowOverBlocks(std::vector<uint8_t>& bytes, uint32_t first, uint32_t count)
{
    ImagePageInfo w = PageWindow(bytes, uint64_t{first} * BlockBytes());
    w.first_blk = first;
    w.num_blks = count;
    return w;
}

// Erases once, before any range, so ranges must not overlap. Each range is verified right after it
// is programmed, while its buffer still exists.
void PartitionJobTest::EraseAndProgramRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    const size_t reports = host().MisCompares().size();
    EXPECT_EQ(Result(driver().Erase()), 0);
    for (const auto& [first, count] : ranges) {
        auto bytes = GeneratedBlocks(first, count);
        ImagePageInfo w = WindowOverBlocks(bytes, first, count);
        EXPECT_EQ(Result(driver().Program(w)), 0) << "blocks from " << first;
        EXPECT_EQ(Result(driver().Verify(w)), 0) << "blocks from " << first;
    }
    // Compares with the count taken at the start, so reports from earlier steps of the test do not
    // matter.
    EXPECT_EQ(host().MisCompares().size(), reports);
}
