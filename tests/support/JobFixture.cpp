/*
 * Takes a test from device geometry to a finished job: Config() sizes the devices, Layout() and
 * Image() derive the image from that geometry, and Run() joins image, faults and job description.
 */
#include "JobFixture.h"

#include "platform/job/NandModule.h"

sim::ProgrammerConfig ModuleJobTest::Config() const
{
    sim::ProgrammerConfig c;
    sim::job::SizeDevice(c, Blocks());
    return c;
}

void ModuleJobTest::TearDown()
{
    // The records go back only after the base teardown, which still sees the sizes the test ran
    // with.
    SimTest::TearDown();
    m_records.Restore();
}

sim::job::ImageLayout ModuleJobTest::Layout() const
{
    const sim::NandGeometry g = Config().nand_geometry;
    return sim::job::ImageLayout::Nand(g.blocks, g.pages_per_block, g.PageBytes(), g.otp_pages);
}

const sim::job::ImageSource& ModuleJobTest::Image()
{
    if (spec.image)
        return *spec.image;
    if (!m_demo) {
        const sim::NandGeometry g = Config().nand_geometry;
        m_demo = std::make_unique<sim::job::DemoImage>(
            sim::job::DemoImage::ForDevice(Layout(), g.PageBytes(), g.main_words * g.BytesPerWord()));
    }
    return *m_demo;
}

std::vector<uint8_t> ModuleJobTest::ImagePage(uint32_t block, uint32_t page)
{
    const sim::job::ImageLayout layout = Layout();
    const uint32_t page_bytes = layout.Groups().back().sector_bytes;
    std::vector<uint8_t> bytes(page_bytes);
    // With 2,176-byte pages, page 3 starts 6,528 bytes into its block; the cast keeps the product
    // in 64 bits.
    Image().Read(layout.SectorOffset(block) + uint64_t(page) * page_bytes, bytes.data(), bytes.size());
    return bytes;
}

sim::job::JobResult ModuleJobTest::Run()
{
    sim::job::ApplyFaults(programmer().nand, faults);
    // The pointer stays set afterwards, so later Image() calls return through it.
    spec.image = &Image();
    return sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
}
