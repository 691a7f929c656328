/*
 * Each test here runs against three things that must agree: the simulated programmer, the module's
 * global device records and the host's sector list. The Use calls store their choice in members
 * and pass through Reconfigure, which unloads the module, rebuilds the programmer from Config and
 * rewrites the records. Load, StartJob, Finish and Unload then carry one job through the host
 * driver. The image helpers lay pages out block by block with the OTP pages behind them, and the
 * expectation helpers compare the socket arrays with that layout.
 */
#include "EngineFixture.h"

#include <algorithm>

#include "TestData.h"
#include "frame/lm_alg.h"
#include "platform/fpga/Fpga.h"
#include "platform/bus/ViolationLog.h"
#include "platform/kernel/SimKernel.h"

void EngineTest::SetUp()
{
    NandTest::SetUp();
    m_pool_at_setup = PoolStart();
    PrepareHostAndRecords();
}

// The pool is compared last, after the module is unloaded and the driver is gone. The records are
// process-wide, so without the restore the next test would start from this test's geometry.
void EngineTest::TearDown()
{
    Unload();
    NandTest::TearDown();
    m_driver.reset();
    m_records.Restore();
    EXPECT_EQ(PoolStart(), m_pool_at_setup) << "the frame's pool was not returned";
}

sim::ProgrammerConfig EngineTest::Config() const
{
    // The overrides are layered and later ones win: page sizes from UsePages replace the 16-bit
    // defaults while the data width stays 16.
    auto c = NandTest::Config();
    c.nand_geometry = sim::NandGeometry::Standard(m_blocks);
    if (m_bus_width == 16) {
        c.nand_geometry.data_width = 16;
        c.nand_geometry.main_words = 1024;
        c.nand_geometry.spare_words = 64;
    }
    if (m_main_words) {
        c.nand_geometry.main_words = m_main_words;
        c.nand_geometry.spare_words = m_spare_words;
        c.nand_geometry.pages_per_block = m_pages_per_block;
        // An OTP area ending exactly at the block's last page still fits: first page 2 plus 30
        // pages is 32, which a 32-page block holds. This has to agree with the threshold in
        // OtpPages().
        if (c.nand_geometry.otp_first_page + c.nand_geometry.otp_pages > m_pages_per_block)
            c.nand_geometry.otp_pages = 0; // no room in block 0
    }
    // A revision takes effect only together with a nonzero version.
    if (m_fpga_version) {
        c.fpga_version = m_fpga_version;
        c.fpga_revision = m_fpga_revision;
    }
    return c;
}

void EngineTest::UseGeometry(uint32_t blocks, uint32_t bad_max)
{
    m_blocks = blocks;
    m_bad_max = bad_max;
    Reconfigure();
}

void EngineTest::UseFpga(uint16_t version, uint8_t revision)
{
    m_fpga_version = version;
    m_fpga_revision = revision;
    Reconfigure();
}

void EngineTest::UseBusWidth16()
{
    m_bus_width = 16;
    Reconfigure();
}

void EngineTest::UsePages(uint32_t main_words, uint32_t spare_words, uint32_t pages_per_block)
{
    m_main_words = main_words;
    m_spare_words = spare_words;
    m_pages_per_block = pages_per_block;
    Reconfigure();
}

void EngineTest::Reconfigure()
{
    // The old module has to leave through its own driver before the programmer is replaced. The
    // records come last because they are computed from the rebuilt geometry.
    Unload();
    m_driver.reset();
    Rebuild(Config());
    PrepareHostAndRecords();
}

// Restoring first undoes an earlier setup, such as the cleared OTP group of a small-block
// geometry. The bad block handling type is set to 1 on each pass, so a test wanting another type
// sets it after its last Use call.
void EngineTest::PrepareHostAndRecords()
{
    // The engine's records describe the simulated devices.
    m_records.Restore();
    device::alg_params.dev_blocks = m_blocks;
    device::alg_params.img_blocks = m_blocks;
    device::alg_params.blk_bad_max = m_bad_max;
    // Sector addresses and sizes count bus words.
    const uint32_t page_words = geometry().PageWords();
    device::_parms.data_width = static_cast<uint8_t>(m_bus_width);
    const uint32_t pages = geometry().pages_per_block;
    device::alg_params.main_words = geometry().main_words;
    device::alg_params.spare_words = geometry().spare_words;
    device::alg_params.pages_per_block = pages;
    // With 1024 + 64 words, 64 pages and 32 blocks, a block sector is 1088 * 64 = 69632 words and
    // the OTP group starts at word 2228224. The cast below makes that product 64 bits wide for
    // large devices.
    device::IntTovSectorGroups[0].sector_size = pages * page_words;
    device::IntTovSectorGroups[0].sector_count = m_blocks;
    device::IntTovSectorGroups[1].start_addr = uint64_t{m_blocks} * pages * page_words;
    device::IntTovSectorGroups[1].sector_size = page_words;
    device::_parms.num_sectors = m_blocks + OtpPages();
    // OTP sectors are numbered straight after the blocks: 32 to 61 on a 32-block device.
    for (uint32_t i = 0; i < kOtpPages; ++i)
        device::OTPSectors[i].sector = m_blocks + i;
    if (OtpPages() == 0) {
        device::IntTovSectorGroups[1] = DEVSECTORGROUPS{};
        device::nandotp_info.num_otp_sectors = 0;
    }

    host().SetSectorCount(m_blocks + OtpPages());
    host().SetFeature("Bad block handling type", 1);
}

StdNand* EngineTest::Load()
{
    m_driver = std::make_unique<sim::HostDriver>(host());
    m_driver->Load(&lm_configuration, sizeof lm_configuration, lm_alg_main);
    OLAlgorithm* alg = m_driver->Connect();
    // Recorded apart from the cast's result, so an object of another type is still disconnected by
    // Unload.
    m_connected = alg != nullptr;
    m_engine = dynamic_cast<StdNand*>(alg);
    EXPECT_NE(m_engine, nullptr);
    return m_engine;
}

StdNand* EngineTest::StartJob()
{
    if (!m_connected)
        Load();
    auto init = m_driver->Initialize();
    EXPECT_FALSE(init.raised) << init.exception.describe();
    auto up = m_driver->PowerUp();
    EXPECT_FALSE(up.raised) << up.exception.describe();
    return m_engine;
}

void EngineTest::Finish()
{
    auto down = m_driver->PowerDown();
    EXPECT_FALSE(down.raised) << down.exception.describe();
    Unload();
}

// Does nothing when no module is connected, so TearDown can call it after Finish. engine() is null
// from here until the next Load.
void EngineTest::Unload()
{
    if (!m_connected)
        return;
    m_connected = false;
    m_engine = nullptr;
    EXPECT_TRUE(m_driver->Disconnect()) << "signal 4 or the host's allocation balance failed";
}

std::vector<uint8_t> EngineTest::MakeImage(unsigned seed)
{
    const uint32_t page = PageBytes();
    const uint32_t pages = m_blocks * PagesPerBlock() + OtpPages();
    std::vector<uint8_t> image;
    image.reserve(size_t(pages) * page);
    for (uint32_t p = 0; p < pages; ++p) {
        auto bytes = TestPattern(page, static_cast<uint8_t>(seed * 31 + p));
        // Each page differs from every other one in its first four bytes.
        const uint32_t tag = p ^ (seed << 20);
        // The pattern's seed is cut to eight bits and repeats after 256 pages, so the tag is what
        // tells pages apart. Seed 7, page 5 gives 0x700005, stored as 05 00 70 00.
        for (int k = 0; k < 4; ++k)
            bytes[k] = static_cast<uint8_t>(tag >> (8 * k));
        // Page 0 of a block carries the block's bad-block mark (the first
        // spare word): good.
        if (p < m_blocks * PagesPerBlock() && p % PagesPerBlock() == 0)
            for (uint32_t k = 0; k < geometry().BytesPerWord(); ++k)
                bytes[geometry().main_words * geometry().BytesPerWord() + k] = 0xFF;
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    return image;
}

// `num` limits the sectors, not the buffer, which runs to the image's end. `first` must start
// inside the image, or the size subtraction wraps.
ImagePageInfo EngineTest::Window(const std::vector<uint8_t>& image, uint32_t first, uint32_t num)
{
    host().SetImage(image);
    const uint32_t sectors = m_blocks + kOtpPages;
    if (num == ~0u)
        num = sectors - first;
    // The window's buffer starts with its first sector.
    const uint64_t offset = first <= m_blocks ? uint64_t{first} * BlockBytes()
                                              : uint64_t{m_blocks} * BlockBytes() + uint64_t{first - m_blocks} * PageBytes();
    return host().MakeWindow(offset, static_cast<uint32_t>(image.size() - offset), first, num);
}

std::vector<uint8_t> EngineTest::ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page)
{
    const size_t at = (size_t(block) * PagesPerBlock() + page) * PageBytes();
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                image.begin() + static_cast<std::ptrdiff_t>(at + PageBytes()));
}

std::vector<uint8_t> EngineTest::ImageOtpPage(const std::vector<uint8_t>& image, uint32_t index)
{
    // Works for an index beyond one block's pages too, since ImagePage only forms a linear page
    // number.
    return ImagePage(image, m_blocks, index);
}

void EngineTest::SelectReadSocket(int socket_index)
{
    // Only bits 8 and 9 change: index 2 turns 0x1FF into 0x2FF. An index above 3 would spill into
    // bit 10.
    sim::Register& r6 = fpga().reg(6);
    r6.set((r6.value() & ~0x300u) | (static_cast<uint32_t>(socket_index) << 8));
}

std::vector<uint8_t> EngineTest::ReadBack(int socket_index, size_t bytes, sim::OpResult* result)
{
    // The window is made while the host holds a zero image, so expected data cannot already be in
    // it and pass for a read. The real image is put back before the read runs.
    const std::vector<uint8_t> image = host().Image();
    host().SetImage(std::vector<uint8_t>(bytes, 0x00));
    ImagePageInfo w = host().MakeWindow(0, static_cast<uint32_t>(bytes), 0, m_blocks + kOtpPages);
    host().SetImage(image);
    SelectReadSocket(socket_index);
    sim::OpResult r = m_driver->Read(w);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r.value, 0) << r.exception.describe();
    // end_data_p points at the last byte, not past it, hence the + 1.
    return std::vector<uint8_t>(w.beg_data_p, w.end_data_p + 1);
}

std::set<uint32_t> EngineTest::BadBlocks(int socket_index)
{
    std::set<uint32_t> bad;
    for (uint32_t b = 0; b < m_blocks; ++b)
        if (device(socket_index).IsFactoryBad(b))
            bad.insert(b);
    return bad;
}

// Counts good blocks upward: with blocks 5 and 6 bad, logical 4 is block 4 and logical 5 is block
// 7. Returns ~0u when the socket has too few good blocks.
uint32_t EngineTest::SkipPhysical(int socket_index, uint32_t logical)
{
    const auto bad = BadBlocks(socket_index);
    uint32_t good = 0;
    for (uint32_t b = 0; b < m_blocks; ++b) {
        if (bad.count(b))
            continue;
        if (good++ == logical)
            return b;
    }
    return ~0u;
}

void EngineTest::ExpectSkipLayout(const std::vector<uint8_t>& image, uint32_t logical_blocks)
{
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket index " + std::to_string(s));
        const auto bad = BadBlocks(s);
        // Inverse of SkipPhysical; -1 marks a good block that must be erased.
        std::vector<int64_t> logical_of(m_blocks, -1);
        for (uint32_t l = 0; l < logical_blocks; ++l) {
            const uint32_t phys = SkipPhysical(s, l);
            // Stops ~0u from being used as an index. With three bad blocks out of 32, at most 29
            // logical blocks fit.
            ASSERT_LT(phys, m_blocks);
            logical_of[phys] = l;
        }
        for (uint32_t b = 0; b < m_blocks; ++b) {
            if (bad.count(b)) {
                // A bad block is judged by its page 0 alone, which must read all zero.
                EXPECT_EQ(device(s).ArrayPage(b, 0), std::vector<uint8_t>(PageBytes(), 0x00)) << "bad block " << b;
                continue;
            }
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                if (logical_of[b] < 0) {
                    ASSERT_TRUE(device(s).PageErased(b, p)) << "block " << b << " page " << p;
                } else {
                    ASSERT_EQ(device(s).ArrayPage(b, p), ImagePage(image, static_cast<uint32_t>(logical_of[b]), p))
                        << "block " << b << " page " << p << " (logical " << logical_of[b] << ")";
                }
            }
        }
    }
}

bool EngineTest::Logged(const std::string& line)
{
    const auto& log = host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

bool EngineTest::LoggedPrefix(const std::string& prefix)
{
    // rfind from position 0 can match only at the start of the line.
    for (const auto& line : host().EventLog())
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

void EngineTest::SetUpBadBlocks()
{
    // The counts differ, so the sockets drift apart: logical block 18 lies in blocks 19, 19, 20
    // and 21.
    FactoryBad(0, {3});
    FactoryBad(1, {2});
    FactoryBad(2, {5, 6});
    FactoryBad(3, {1, 9, 20});
}

void EngineTest::ExpectNoReports()
{
    for (const auto& m : host().MisCompares())
        ADD_FAILURE() << "report op " << m.op << " mask 0x" << std::hex << int(m.socket_mask) << " address 0x"
                      << m.address;
}

void EngineTest::ExpectNoViolations()
{
    EXPECT_TRUE(sim::violations().empty()) << sim::violations().text();
}
