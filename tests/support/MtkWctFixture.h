// The scheme-level fixtures of the MediaTek WCT schemes (178 and its
// variants) on the device's 2048 blocks over a sparse image: partition
// features, an FMD 4 FS after the code partitions, an FMD 5 layout with
// feature set 1, the default spare code of a generated page.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "bbm/schemes/mediatek/MediaTekCodes.h"
#include "support/MtkWctImage.h"
#include "support/SchemeFixture.h"

namespace MtkWctTest {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kPage = 2176, kMain = 2048;

struct Part {
    uint32_t start, size, attr = 0, max_blks = 0;
};

using MtkPage::Le32;
using MtkPage::PutLe16;
using MtkPage::PutLe32;

// The default spare code of a generated page (form B, a 2048-byte page).
inline Bytes WithEcc(Bytes page, uint32_t ecc_version = 0, uint32_t fmd = 0)
{
    const MediaTekCodes::SparePage sp{kMain, 128, 1, MediaTekCodes::Form::B, fmd};
    if (ecc_version == 2)
        MediaTekCodes::SetSpareAreaValues_Ver2(sp, page.data(), page.data() + kMain, false);
    else
        MediaTekCodes::SetSpareAreaValues(sp, page.data(), page.data() + kMain, false, 0);
    return page;
}

class MtkWct : public SchemeTest {
protected:
    uint32_t scheme_id = 178; // or a variant's
    MtkWctImage image{2048, 64, kMain, 128};

    void SetParts(const std::vector<Part>& parts)
    {
        host().SetFeature("Max Partitions", static_cast<uint32_t>(parts.size()));
        for (size_t n = 0; n < parts.size(); ++n) {
            const std::string p = "MTK Partition " + std::to_string(n) + " ";
            host().SetFeature(p + "Start", parts[n].start);
            host().SetFeature(p + "Size", parts[n].size);
            host().SetFeature(p + "Attribute", parts[n].attr);
            host().SetFeature(p + "Max Blks", parts[n].max_blks);
        }
    }
    // Feature set 3, FMD 4: partitions 2-5, 6-7 and 8-10 (block lists), the
    // FS from logical 20 with 300 blocks on physical 32-543 (two regions),
    // its map table at image block 15, the pattern page before it.
    void SetFmd4Fs(uint32_t fs_blocks = 300, uint32_t region_blocks = 512)
    {
        host().SetFeature("Feature set", 3);
        host().SetFeature("FielSystem Start Block", 20);
        host().SetFeature("FielSystem Start Physical Block", 32);
        host().SetFeature("FileSystem Physical number of Blocks", region_blocks);
        host().SetFeature("Map Table Offset", static_cast<uint32_t>(image.PageOffset(15, 0)));
        SetParts({{2, 4}, {6, 2}, {8, 3, 1}});
        image.FillPage(14, 63, 0x21);
        image.PutWord(image.PageOffset(15, 0), fs_blocks);
        for (uint32_t j = 0; j < fs_blocks; ++j)
            image.PutWord(image.PageOffset(15, 0) + 4 + 4 * j, j);
    }
    // No WCT feature left from a case before.
    void ClearFeatures()
    {
        for (const char* f : {"Feature set", "Max Partitions", "FielSystem Start Block", "FielSystem Start Physical Block",
                              "FileSystem Physical number of Blocks", "Map Table Offset", "Ex-Header Block",
                              "Ex-Header Addr", "FMD Version", "ECC Version"})
            host().RemoveFeature(f);
        for (int n = 0; n < 17; ++n)
            for (const char* field : {"Start", "Size", "Attribute", "Max Blks"})
                host().RemoveFeature("MTK Partition " + std::to_string(n) + " " + field);
    }
    BadBlockMgr* BuildWct(const SchemeGeometry& g = {})
    {
        image.ServeTo(host());
        return Build(scheme_id, g);
    }
    std::vector<uint32_t> Deselected(uint32_t blocks = 2048)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < blocks; ++b)
            if (!host().Selected(1, b))
                out.push_back(b);
        return out;
    }
};

inline std::vector<uint32_t> Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
{
    std::vector<uint32_t> out;
    for (auto [first, end] : ranges)
        for (uint32_t b = first; b < end; ++b)
            out.push_back(b);
    return out;
}



// Feature set 1, FMD 5: code partitions 0-1, 2-3, 4-6 (list header set),
// 7-8 and 9-10; FS partition 5 at 20 of 8 blocks holding one region (one
// header block, the mapping table at 21, six data blocks 22-27). The image's
// block list (at block 15) names every block by its own number; the region
// table has 12 entries, blocks 30 + e in groups e % 2, the reserve from
// entry 6. The extended header lies at main byte 2000 of blocks 2 and 3.
class MtkWctFmd5 : public MtkWct {
protected:
    static constexpr uint32_t kListAt = 15 * 64 * kMain;

    void SetFmd5(uint32_t groups = 2, std::function<uint32_t(uint32_t)> entry = nullptr)
    {
        host().SetFeature("Feature set", 1);
        host().SetFeature("FMD Version", 0x500);
        host().SetFeature("Map Table Offset", kListAt);
        host().SetFeature("Ex-Header Block", 2 | 3u << 16);
        host().SetFeature("Ex-Header Addr", 2000);
        SetParts({{0, 2}, {2, 2}, {4, 3}, {7, 2}, {9, 2}, {20, 8, 4}});
        for (uint32_t i = 0; i < 200; ++i)
            image.PutWord(image.MainOffset(kListAt + 4 + 4 * i), i);
        Region(20, {1, groups, 12, 6, 0, 6, 0, 64}, entry ? entry : [](uint32_t e) { return (30 + e) << 8 | (e % 2); });
    }
    // A region header (h0, GroupNum, PhysicalBlkNum, DataBlknum, -, Rvd,
    // -, mapping_table_size) and its table at block `block`.
    void Region(uint32_t block, std::array<uint32_t, 8> header, std::function<uint32_t(uint32_t)> entry)
    {
        const uint64_t at = image.PageOffset(block, 0);
        for (int w = 0; w < 8; ++w)
            image.PutWord(at + 4 * w, header[w]);
        for (uint32_t e = 0; e < header[2]; ++e)
            image.PutWord(at + 48 + 4 * e, entry(e));
    }
};


} // namespace MtkWctTest
