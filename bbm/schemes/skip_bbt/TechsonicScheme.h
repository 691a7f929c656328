// The Techsonic table-page schemes, "Techsonic Mode4 style" (53) and
// "Techsonic Mode5 style" (72): "Skip Bad Blocks" in which, unless "device
// blocks offset" (k) is set, the first good block of each socket gives way
// to a table page that every page of the block carries, and the image moves
// up one good block; with k > 0 the first k + 1 good blocks are left alone
// and no table is written.
//
// With R = m_dev_blocks - k - m_blk_bad_max:
//   blocks to program N   Mode4: min(m_img_blocks, R), + 1 when k = 0;
//                         Mode5: m_img_blocks when below R (the table then
//                         takes the range's last block, whose image data is
//                         not programmed), else R, + 1 when k = 0;
//   blocks to read        min(m_img_blocks, R) (Mode4 with k = 0 leaves the
//                         table block out);
//   translation           logical N - 1 (k = 0): the first good block;
//                         logical L otherwise: skip position L + k + 1.
// The table takes a good block beside the range, so a socket with the
// m_blk_bad_max bad blocks allowed has one too few: it is rejected at the
// scan ("Not enough good blocks for the image on Skt%d"), and no socket out
// of the job raises 40 in the translation.
// Mode5 also selects block N - 1 in job lists 1 and 0.
//
// Table page (the whole page, 0xFF where nothing is written), n = the
// socket's listed bad blocks:
//   0-12   the style's name ("NAND128MMODE4" / "NAND002GMODE5"), 13: 0x00,
//   14-15  FF FF,
//   16     Mode4: n + 1 (low 8 bits), 17-18 zero, list from 19;
//          Mode5: n + 1 (16 bits LE) in 16-17, 18-19 zero, list from 20;
//   list   the low 16 bits of each bad block number, little-endian.
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class TechsonicScheme : public BBMgr_Skip {
public:
    struct Style {
        const char* file;     // source name of every raise
        const char* name;     // the 13 bytes at the page's start
        bool wide_count;      // the count in 16 bits (Mode5), else 8
        bool mode5;           // Mode5's bound and selection
    };
    static constexpr const char* kOffsetFeature = "device blocks offset";

    TechsonicScheme(BB_SCHEME_CTOR_PARAMS, const Style& style);
    ~TechsonicScheme() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // ---- Members after the BadBlockMgr block ----
    unsigned char* m_BBTablePage_p[4] = {}; // per socket index, a whole page from the module's heap
    uint32_t m_dwDevBlocksOffset = 0;       // k

protected:
    // The table page of socket index s from its bad-block list.
    void TablePageBuild(int s);
    // R, the skip range behind the offset and the bad-block reserve.
    uint32_t RangeBlocks() const;
    // Rejects each socket whose range would run past the device (the
    // bad-block check's rejections stand); true when the host refused.
    bool ShortSocketsReject();

    const Style* m_style_p;
    // Sockets whose range runs past the device: rejected, and no raise.
    unsigned m_dwShortMask = 0;
};
