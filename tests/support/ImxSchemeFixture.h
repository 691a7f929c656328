// Fixture for the i.MX controller schemes (bbm/schemes/imx): the template
// fixture's generated image (EccTemplateFixture.h), with pages a test puts
// in place of the generated ones, for the structures these schemes read from
// the image (FCB, DBBT template, boot information, table pages).
//
//   class MyTest : public ImxSchemeTest {};
//   TEST_F(MyTest, Something)
//   {
//       Patch(4, 0, DbbtTemplate(Image(4, 0)));    // block 4, page 0
//       Build(281);
//       EXPECT_EQ(Page(4, 0).bytes[0], ...);       // over the patched image
//   }
//
// Blocks have 64 pages; Image and Patch take the page size (2,176 bytes
// unless given).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/EccTemplateFixture.h"

class ImxSchemeTest : public EccTemplateTest {
protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override
    {
        EccTemplateTest::SetUp();
        UseImageOf(uint64_t{1} << 40);
    }

    // The generated image with the pages a test patched, `size` bytes long.
    void UseImageOf(uint64_t size)
    {
        host().SetImageReader(
            [this](uint64_t offset, uint8_t* out, size_t count) {
                for (size_t i = 0; i < count; ++i)
                    out[i] = Byte(offset + i);
            },
            size);
    }

    uint8_t Byte(uint64_t offset) const
    {
        auto it = m_patches.upper_bound(offset);
        if (it != m_patches.begin()) {
            --it;
            if (offset - it->first < it->second.size())
                return it->second[offset - it->first];
        }
        return ImageByte(offset);
    }

    static uint64_t Offset(uint32_t blk, uint32_t page, uint32_t page_bytes)
    {
        return (uint64_t{blk} * 64 + page) * page_bytes;
    }
    // Page (blk, page) of the image.
    Bytes Image(uint32_t blk, uint32_t page, uint32_t page_bytes = 2176) const
    {
        Bytes out(page_bytes);
        for (uint32_t i = 0; i < page_bytes; ++i)
            out[i] = Byte(Offset(blk, page, page_bytes) + i);
        return out;
    }
    // `bytes` (a whole number of pages) in place of the image from page
    // (blk, page) on.
    void Patch(uint32_t blk, uint32_t page, const Bytes& bytes, uint32_t page_bytes = 2176)
    {
        m_patches[Offset(blk, page, page_bytes)] = bytes;
    }

    std::map<uint64_t, Bytes> m_patches;
};
