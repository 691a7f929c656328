// "Multiple Parition Skip for MLC" (153): the image pages it leaves out of a
// program (every byte of the page erased data, on either bus width), the
// operations that never leave a page out, and its blank page.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "platform/kernel/SimKernel.h"
#include "support/PageWindow.h"
#include "support/PartitionFixture.h"

namespace {

// While set, the module's nothrow array allocations of exactly this many
// bytes fail, as on a programmer whose heap is used up.
std::size_t g_failing_heap_size = 0;

} // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_failing_heap_size != 0 && size == g_failing_heap_size)
        return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

class SkipMpfMlc : public PartitionSchemeTest {};

// Blocks 3 and 4 of the programming range, two pages each.
SchemeGeometry Pages(uint8_t bus_width)
{
    SchemeGeometry g = bus_width == 16 ? Geometry(16, 1024, 64) : Geometry(8, 2048, 128);
    g.pages_per_block = 2;
    return g;
}

} // namespace

TEST_F(SkipMpfMlc, LeavesOutOnlyWhollyErasedPagesAndOnlyWhileProgramming)
{
    constexpr size_t kPage = 2176; // both geometries
    struct Content {
        const char* name;
        size_t byte; // the one byte that is not 0xFF; kPage: none
        uint8_t value;
    };
    const Content contents[] = {
        {"erased", kPage, 0},
        {"one main-area byte", 100, 0x00},
        {"one spare-area byte", 2048 + 5, 0xFE},
        {"the last byte", kPage - 1, 0x7F},
        // Main and spare words are 1088 on a 16-bit bus: past them the page
        // still has half its bytes.
        {"a byte in the second half", 1500, 0xFE},
    };
    const struct {
        uint32_t code;
        const char* name;
    } ops[] = {
        {AlgorithmTypes::PROGRAM, "program"},
        {AlgorithmTypes::VERIFY, "verify"},
        {AlgorithmTypes::READ, "read"},
        {AlgorithmTypes::BLANKCHECK, "blank check"},
    };
    for (uint8_t width : {8, 16}) {
        SetTable({{0, 119, 100}});
        BadBlockMgr* s = Build(153, Pages(width));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->m_page_sz_bytes, kPage);
        for (const Content& c : contents) {
            // Page 1 of block 3, and page 0 of block 4 with data after it.
            std::vector<uint8_t> bytes(2 * kPage, 0x5A);
            std::fill_n(bytes.begin(), kPage, uint8_t{0xFF});
            if (c.byte < kPage)
                bytes[c.byte] = c.value;
            ImagePageInfo w = PageWindow(bytes, (3 * 2 + 1) * kPage);
            for (const auto& op : ops) {
                SCOPED_TRACE(std::to_string(width) + "-bit bus, " + c.name + ", " + op.name);
                host().SetCurrentOp(op.code);
                sim::clear_debug_text();
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                unsigned char* data[4] = {};
                s->PageDataGet(3, 1, mode, data, w);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
                const bool left_out = op.code == AlgorithmTypes::PROGRAM && c.byte == kPage;
                for (unsigned char* d : data)
                    EXPECT_EQ(d, left_out ? nullptr : bytes.data());
                EXPECT_EQ(sim::debug_text(), left_out ? "Page Skip on Blk = 3, Page = 1\n" : "");
                unsigned char* read = nullptr;
                s->PageDataGetRead(3, 1, read, w);
                EXPECT_EQ(read, bytes.data());
                // The page after it carries data: never left out.
                s->PageDataGet(4, 0, mode, data, w);
                EXPECT_EQ(data[3], bytes.data() + kPage);
            }
        }
        // A page outside the window is refused as the base refuses it.
        std::vector<uint8_t> one(kPage, 0xFF);
        ImagePageInfo w = PageWindow(one, 0);
        host().SetCurrentOp(AlgorithmTypes::PROGRAM);
        BadBlockMgr::DATA_MODE_E mode;
        unsigned char* data[4] = {};
        auto e = Raised([&] { s->PageDataGet(3, 1, mode, data, w); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 40u);
        Destroy();
    }
}

// Without the memory for its blank page the scheme cannot tell a blank page
// from another: it refuses to be built, leaving the pool and the host's
// memory as they were.
TEST_F(SkipMpfMlc, RefusesToBeBuiltWithoutMemoryForItsBlankPage)
{
    SetTable({{0, 119, 100}});
    g_failing_heap_size = 2176;
    auto e = Raised([&] { Construct(153); });
    g_failing_heap_size = 0;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->file, "..\\BBMgr_SkipMPF_MLC");
    EXPECT_EQ(e->message, "Not enough memory for the blank page");
    EXPECT_EQ(scheme(), nullptr);

    ASSERT_NE(Build(153), nullptr);
    sim::clear_debug_text();
    Destroy();
    EXPECT_EQ(sim::debug_text(),
              "BBMgr_SkipMPF_MLC: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
