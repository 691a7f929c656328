// "Samsung GBBM2" (33): the GBBM 2 layout (Gbbm2Scheme.h). A small page on a
// 16-bit bus has an all-0xFF spare. Large pages, on 1,024 main words (a
// 16-bit bus) only:
//   c 0: page 0 ULOCKPCH in sectors 0 and 1 (0xFF in 2 and 3), page 1 the
//        unlocked map, later pages 0xFF
//   c 1: 0xFF
//   c 2: page 0 the image's page with LOCKPCHD over sectors 0 and 1, page 1
//        the locked map, later pages 0xFF
// Control blocks of 2,048 main words are not supported.
#include <cstring>

#include "bbm/schemes/samsung_gbbm/Gbbm2Scheme.h"
#include "include/Kernel.h"

class BBMgr_GBBM2 : public Gbbm2Scheme {
public:
    BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM2() override { kern::dbg_printf("BBMgr_GBBM2: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GBBM2>(params); }

protected:
    void SmallPage16Spare(unsigned char*, unsigned char* spare, unsigned char) override
    {
        std::memset(spare, 0xFF, m_spare_sz_bytes);
    }
    void LargeControlPage(unsigned long blk, uint32_t c, unsigned long page, DATA_MODE_E& mode,
                          unsigned char** data_p, ImagePageInfo& ipi) override;
};

BB_SCHEME_REGISTER("Samsung GBBM2", 33, "..\\BBMgr_GBBM2", BBMgr_GBBM2::Construct);

namespace {

constexpr GbbmScheme::Lines kLines = {
    .unlocked_start = 334,
    .rba_size_first = 337,
    .rba_start = 395,
    .rba_size = 398,
    .uba_start = 403,
    .image_exceeds = 423,
    .uba_exceeds = 426,
    .rba_exceeds = 429,
    .rba_not_at_end = 440,
    .uba_in_rba = 444,
    .second_below = 447,
    .second_overlaps = 450,
    .rba_overflow = 1163,
    .translate_block = 1715,
    .translate_control = 1725,
    .translate_effective = 1762,
    .page_range = 1468,
    .page_control = 1484,
    .page_under_development = 1682,
    .page_not_defined = 1686,
    .build_under_development = 1039,
    .build_not_defined = 1043,
    .not_special_block = 1315,
};
constexpr Gbbm2Scheme::OsLines kOsLines = {.os_start = 408, .os_blocks = 410};
constexpr unsigned short kLargePageLine = 1678;

} // namespace

BBMgr_GBBM2::BBMgr_GBBM2(BB_SCHEME_CTOR_PARAMS) : Gbbm2Scheme(BB_SCHEME_CTOR_ARGS, _BBFileName, kLines, kOsLines) {}

void BBMgr_GBBM2::LargeControlPage(unsigned long blk, uint32_t c, unsigned long page, DATA_MODE_E& mode,
                                   unsigned char** data_p, ImagePageInfo& ipi)
{
    if (m_mainarea_sz_words == 2048) {
        m_flash_prog_api_p->ExceptionThrow(552, kLargePageLine, m_file, "Under development.");
        return;
    }
    if (c == 1 || page >= 2) {
        GiveFF(DATA_MODE_PER_SOCKET, mode, data_p);
        return;
    }
    const unsigned char* image = c == 2 && page == 0 ? ImagePageZero(blk, ipi) : nullptr;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (page == 1) {
            AssembleMapPage(s, c == 0 ? kUnlockedMap : kLockedMap);
        } else if (c == 2) {
            Overlay(s, image, kLOCKPCHD);
        } else {
            AssembleTwoPages(s, kULOCKPCH, nullptr);
        }
    }
    GiveBuffers(mode, data_p);
}
