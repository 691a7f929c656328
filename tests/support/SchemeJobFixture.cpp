/*
 * Runs whole jobs on four simulated sockets and compares each device page with an expectation the
 * test builds up. Expected pages are kept sparsely by socket, block and page, and a page with no
 * entry falls back to its erased or factory-marked state. Array, OTP and read-image checks all
 * reduce to Difference, which words one mismatch; the callers count every mismatch but print only
 * the first few. A separate path traces the program operation and replays its cycles to learn the
 * on-chip ECC state of each programmed block.
 */
#include "SchemeJobFixture.h"

#include <algorithm>
#include <sstream>

#include "platform/job/Image.h"
#include "platform/job/NandModule.h"
#include "support/JobOutcome.h"

void SchemeJobTest::DirtyGoodBlocks()
{
    const Bytes dirty(PageBytes(), 0x5A);
    for (int s = 0; s < 4; ++s)
        for (uint32_t b = 0; b < Blocks(); ++b)
            if (!device(s).IsFactoryBad(b))
                device(s).SetArrayPage(b, PagesPerBlock() - 1, dirty);
}

// Counts good blocks until the wanted one. With bad = {2} and logical 2, blocks 0 and 1 bring the
// count to 2, block 2 is passed without counting, and block 3 is returned.
uint32_t SchemeJobTest::SkipOver(const std::set<uint32_t>& bad, uint32_t logical) const
{
    uint32_t good = 0;
    for (uint32_t b = 0; b < Blocks(); ++b)
        if (!bad.count(b) && good++ == logical)
            return b;
    return Blocks();
}

void SchemeJobTest::ExpectImageBlock(int s, uint32_t phys, const Bytes& image, uint32_t image_block)
{
    for (uint32_t p = 0; p < PagesPerBlock(); ++p)
        ExpectPage(s, phys, p, ImagePage(image, image_block, p));
}

// A later call for the same page replaces the earlier one. A block number equal to Blocks(), which
// SkipOver returns when it runs out of good blocks, fails here and stores nothing.
void SchemeJobTest::ExpectPage(int s, uint32_t block, uint32_t page, Bytes bytes)
{
    ASSERT_LT(block, Blocks()) << "socket index " << s << " page " << page;
    ASSERT_EQ(bytes.size(), PageBytes());
    m_pages[{s, block, page}] = std::move(bytes);
}

void SchemeJobTest::ExpectErasedPage(int s, uint32_t block, uint32_t page) { m_pages.erase({s, block, page}); }

// Takes a snapshot at the time of the call, so it belongs after the test's own set-up of the block
// and before the job whose effect is checked.
void SchemeJobTest::KeepBlock(int s, uint32_t block)
{
    for (uint32_t p = 0; p < PagesPerBlock(); ++p)
        m_pages[{s, block, p}] = device(s).ArrayPage(block, p);
}

void SchemeJobTest::ExpectOtpPages(const Bytes& image, std::vector<int> sockets)
{
    for (int s : sockets)
        for (uint32_t i = 0; i < kOtpPages; ++i)
            m_otp[{s, i}] = ImageOtpPage(image, i);
}

void SchemeJobTest::KeepSocket(int s)
{
    for (uint32_t b = 0; b < Blocks(); ++b)
        KeepBlock(s, b);
}

// Replays the cycles in order, carrying the last feature value set at address 0x90; bit 0x08 is
// read as ECC on, and programs under bit 0x01 are left out. A block programmed in both states ends
// up with both values in its set.
std::map<uint32_t, std::set<bool>> SchemeJobTest::EccAtPrograms(const std::vector<sim::NandCycle>& trace,
                                                                 bool ecc_on)
{
    std::map<uint32_t, std::set<bool>> out;
    // The trace may hold no feature write before the first program, so the starting state has to
    // come from the caller.
    uint8_t feature = ecc_on ? 0x08 : 0x00;
    for (size_t i = 0; i < trace.size(); ++i) {
        const sim::NandCycle& c = trace[i];
        if (c.kind != sim::NandCycle::Command)
            continue;
        if (c.value == 0xEF && i + 2 < trace.size() && trace[i + 1].value == 0x90)
            feature = static_cast<uint8_t>(trace[i + 2].value);
        // Two column cycles follow the command, then three row cycles, lowest byte first. Row
        // bytes 0x85, 0x01, 0x00 give 389, which with 64 pages per block is page 5 of block 6. A
        // command cut off by the end of the trace is ignored.
        if (c.value == 0x80 && i + 5 < trace.size() && !(feature & 0x01)) {
            const uint32_t row = trace[i + 3].value | trace[i + 4].value << 8 | trace[i + 5].value << 16;
            out[row / PagesPerBlock()].insert((feature & 0x08) != 0);
        }
    }
    return out;
}

// Replaces any progress callback already in the spec. The callback captures the fixture, so it
// must not be called after the test ends.
void SchemeJobTest::TraceProgram(sim::job::JobSpec& spec)
{
    m_tracing = false;
    spec.on_progress = [this](const sim::job::Progress& p) {
        const bool program = p.op == sim::job::Operation::Program;
        // The ECC state is taken only at the first progress call of the program operation; later
        // calls would see what the job has since set.
        if (program && !m_tracing)
            for (int s = 0; s < 4; ++s)
                m_ecc_at_program[size_t(s)] = device(s).OnDieEcc();
        m_tracing = program;
        nand().EnableTrace(program);
    };
}

std::map<uint32_t, std::set<bool>> SchemeJobTest::ProgramEccStates(int s)
{
    // Stops the trace in case the program operation was the last to report progress; the recorded
    // cycles are read afterwards.
    nand().EnableTrace(false);
    return EccAtPrograms(nand().SocketTrace(s), m_ecc_at_program[size_t(s)]);
}

// A named page wins over the defaults, so a test can also state what a factory bad block must
// hold.
SchemeJobTest::Bytes SchemeJobTest::Expected(int s, uint32_t block, uint32_t page)
{
    auto it = m_pages.find({s, block, page});
    if (it != m_pages.end())
        return it->second;
    if (device(s).IsFactoryBad(block) && page < 2)
        return Bytes(PageBytes(), 0x00);
    return Bytes(PageBytes(), 0xFF);
}

void SchemeJobTest::ExpectDevices()
{
    // The count carries on into the OTP loop, so both share the limit of 12 messages: 10 differing
    // array pages leave room for 2 OTP pages.
    int differing = CompareBlocks(0, Blocks());
    for (int s = 0; s < 4; ++s) {
        for (uint32_t i = 0; i < OtpPages(); ++i) {
            auto it = m_otp.find({s, i});
            const Bytes want = it != m_otp.end() ? it->second : Bytes(PageBytes(), 0xFF);
            const std::string d = Difference(device(s).OtpPage(i), want);
            if (!d.empty() && ++differing <= 12)
                ADD_FAILURE() << "socket index " << s << ", OTP page " << i << ": " << d;
        }
    }
    EXPECT_EQ(differing, 0) << "pages differing from the expectation";
}

void SchemeJobTest::ExpectBlocks(uint32_t first, uint32_t end)
{
    EXPECT_EQ(CompareBlocks(first, end), 0) << "pages differing from the expectation";
}

// Returns the full number of differing pages, although only the first 12 are printed. An end
// beyond the device is cut to Blocks().
int SchemeJobTest::CompareBlocks(uint32_t first, uint32_t end)
{
    int differing = 0;
    for (int s = 0; s < 4; ++s) {
        for (uint32_t b = first; b < end && b < Blocks(); ++b) {
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const std::string d = Difference(device(s).ArrayPage(b, p), Expected(s, b, p));
                if (!d.empty() && ++differing <= 12)
                    ADD_FAILURE() << "socket index " << s << ", block " << b << ", page " << p << ": " << d;
            }
        }
    }
    return differing;
}

// Both images must be a whole number of pages, since each slice spans a full page.
void SchemeJobTest::CompareRead(const Bytes& read, const Bytes& expected)
{
    ASSERT_EQ(read.size(), expected.size());
    int differing = 0;
    const size_t page = PageBytes();
    for (size_t at = 0; at < read.size(); at += page) {
        const Bytes got(read.begin() + static_cast<std::ptrdiff_t>(at),
                        read.begin() + static_cast<std::ptrdiff_t>(at + page));
        const Bytes want(expected.begin() + static_cast<std::ptrdiff_t>(at),
                         expected.begin() + static_cast<std::ptrdiff_t>(at + page));
        const std::string d = Difference(got, want);
        if (!d.empty() && ++differing <= 8)
            ADD_FAILURE() << "image page " << at / page << " (block " << at / BlockBytes() << "): " << d;
    }
    EXPECT_EQ(differing, 0) << "read image pages differing";
}

sim::job::JobSpec SchemeJobTest::JobOf(uint32_t scheme) const
{
    sim::job::JobSpec spec;
    spec.scheme = scheme;
    return spec;
}

sim::job::JobResult SchemeJobTest::RunJobOf(sim::job::JobSpec spec, const Bytes& image)
{
    // Refilled before each job, so that a socket this job does not read shows 0xFF and not the
    // data of the job before.
    for (Bytes& read : m_reads)
        read.assign(image.size(), 0xFF);
    // The spec only points at this local source, which is enough because RunJob finishes before it
    // goes out of scope.
    const sim::job::BytesImage source(image);
    spec.image = &source;
    spec.read_out = ReadOutInto(m_reads);
    return sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
}

std::string SchemeJobTest::Describe(const sim::job::JobResult& r)
{
    return DescribeJob(r);
}

void SchemeJobTest::ExpectPassed(const sim::job::JobResult& r)
{
    ExpectJobPassed(r);
}

void SchemeJobTest::ExpectRefusedAtInitialize(const sim::job::JobResult& r, const std::string& message)
{
    // An assertion and not an expectation, as the pointer is used right after.
    const sim::job::OperationResult* init = r.Find(sim::job::Operation::Initialize);
    ASSERT_NE(init, nullptr);
    ASSERT_TRUE(init->raised) << Describe(r);
    EXPECT_EQ(init->exception.code, 553u);
    EXPECT_EQ(init->exception.message, message);
    for (const auto& op : r.operations)
        EXPECT_TRUE(op.op == sim::job::Operation::Initialize || !op.ran) << sim::job::OperationName(op.op) << " ran";
    EXPECT_TRUE(r.disconnected);
}

// Needs an image of at least `blocks` blocks. With 8 device blocks and `blocks` = 6, blocks 0 to 5
// and everything from block 8 on are copied, while blocks 6 and 7 stay 0xFF.
void SchemeJobTest::ExpectJobRead(const Bytes& image, uint32_t blocks, std::vector<int> sockets)
{
    Bytes expected(image.size(), 0xFF);
    const size_t range = size_t(blocks) * BlockBytes();
    // An image that ends before the OTP pages gives its own size here, which makes the second copy
    // empty.
    const size_t otp = std::min(image.size(), size_t(Blocks()) * BlockBytes());
    std::copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(range), expected.begin());
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(otp), image.end(),
              expected.begin() + static_cast<std::ptrdiff_t>(otp));
    for (int s = 0; s < 4; ++s) {
        const bool read = std::find(sockets.begin(), sockets.end(), s) != sockets.end();
        ExpectJobRead(s, read ? expected : Bytes(image.size(), 0xFF));
    }
}

void SchemeJobTest::ExpectJobRead(int s, const Bytes& expected)
{
    SCOPED_TRACE("job read of socket index " + std::to_string(s));
    CompareRead(JobRead(s), expected);
}

// Appends pages in a fixed order, so two outcomes of the same geometry can be compared byte for
// byte. It reads the devices as they are now, so it must run before another job changes them.
SchemeJobTest::Outcome SchemeJobTest::Record(const sim::job::JobResult& r)
{
    Outcome o;
    for (int s = 0; s < 4; ++s) {
        Bytes& dump = o.devices[static_cast<size_t>(s)];
        for (uint32_t b = 0; b < Blocks(); ++b)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = device(s).ArrayPage(b, p);
                dump.insert(dump.end(), page.begin(), page.end());
            }
        for (uint32_t i = 0; i < OtpPages(); ++i) {
            const Bytes page = device(s).OtpPage(i);
            dump.insert(dump.end(), page.begin(), page.end());
        }
        o.reads[static_cast<size_t>(s)] = JobRead(s);
    }
    for (const auto& op : r.operations)
        for (const auto& m : op.reports)
            o.reports.emplace_back(m.op, m.socket_mask, m.address, m.data);
    o.log = r.event_log;
    return o;
}

std::string SchemeJobTest::Difference(const Bytes& got, const Bytes& want)
{
    if (got == want)
        return {};
    if (got.size() != want.size())
        return std::to_string(got.size()) + " bytes, expected " + std::to_string(want.size());
    // The size serves as "none found yet". Equal sizes with unequal contents guarantee at least
    // one hit, so `first` is a valid index when the message is built.
    size_t first = got.size(), count = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i])
            continue;
        if (first == got.size())
            first = i;
        ++count;
    }
    std::ostringstream out;
    // The casts make the bytes print as numbers and not as characters; the count returns to
    // decimal.
    out << "byte " << first << ": 0x" << std::hex << int(got[first]) << ", expected 0x" << int(want[first])
        << std::dec << " (" << count << " bytes differ)";
    return out.str();
}
