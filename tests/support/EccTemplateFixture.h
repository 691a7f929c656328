// Fixture for the controller-ECC partition schemes (bbm/schemes/controller_ecc):
// the schemes of the partition template, their object, the event log, and
// the page data a scheme hands the engine for one page.
//
//   class MyTest : public EccTemplateTest {};
//   TEST_F(MyTest, Something)
//   {
//       SetTable({{0, 99, 90}, {2040, 2047, 2}});
//       host().SetFeature("BBT Enabled", 0);
//       Build(304);
//       ReportScan({{{5}, {}, {}, {}}});
//       const PageData p = Page(2047, 0);      // mode and each socket's bytes
//   }
//
// The host's image is generated on demand (ImageByte), so that windows over
// any block of the device carry known bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "support/PartitionFixture.h"

// The schemes of the template.
inline constexpr uint32_t kEccTemplateIds[] = {304};

class EccTemplateTest : public PartitionSchemeTest {
protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override
    {
        PartitionSchemeTest::SetUp();
        host().SetImageReader(
            [](uint64_t offset, uint8_t* out, size_t count) {
                for (size_t i = 0; i < count; ++i)
                    out[i] = ImageByte(offset + i);
            },
            uint64_t{1} << 40);
    }

    // Byte `offset` of the generated image.
    static uint8_t ImageByte(uint64_t offset)
    {
        const uint64_t x = offset * 0x9E3779B97F4A7C15ull;
        return static_cast<uint8_t>((x >> 56) ^ (offset >> 11));
    }

    ControllerEccPartition* Ecc() { return dynamic_cast<ControllerEccPartition*>(scheme()); }

    bool Logged(const std::string& line) const
    {
        for (const std::string& l : const_cast<EccTemplateTest*>(this)->host().EventLog())
            if (l == line)
                return true;
        return false;
    }

    struct PageData {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        std::array<Bytes, 4> bytes; // by socket index; empty for a null pointer
        std::array<bool, 4> image{}; // the pointer is the window's
    };
    // PageDataGet for one page over a window that holds just that page.
    PageData Page(unsigned long blk, unsigned long page)
    {
        BadBlockMgr* s = scheme();
        const uint32_t bytes = s->m_page_sz_bytes;
        const uint64_t offset = (uint64_t{blk} * s->m_pages_per_blk + page) * bytes;
        ImagePageInfo ipi = host().MakeWindow(offset, bytes, static_cast<uint32_t>(blk), 1);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        s->PageDataGet(blk, page, mode, data, ipi);
        PageData out;
        out.mode = mode;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[k];
            if (p)
                out.bytes[k].assign(p, p + bytes);
            out.image[k] = p == ipi.beg_data_p;
        }
        host().ClearWindows();
        return out;
    }

    // The image's bytes of a page.
    Bytes ImagePageBytes(unsigned long blk, unsigned long page)
    {
        const uint32_t bytes = scheme()->m_page_sz_bytes;
        const uint64_t offset = (uint64_t{blk} * scheme()->m_pages_per_blk + page) * bytes;
        Bytes out(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = ImageByte(offset + i);
        return out;
    }
};
