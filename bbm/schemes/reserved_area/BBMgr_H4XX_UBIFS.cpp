// "H4XX UBIFS Style" (unique ID 260): the UBI image-header layout with the
// blank-block check: a UBI data block whose page 0 is erased in the image is
// written as an erased UBI block (the partition's erase-counter page in page
// 0, nothing else), a blank block only where the image is erased. The
// erase-counter pages are the header block's.
#include "bbm/schemes/reserved_area/UbiScheme.h"
#include "include/Kernel.h"

class BBMgr_H4XX_UBIFS : public UbiScheme {
public:
    BBMgr_H4XX_UBIFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_H4XX_UBIFS() override { kern::dbg_printf("BBMgr_H4XX_UBIFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_H4XX_UBIFS>(params); }
};

BB_SCHEME_REGISTER("H4XX UBIFS Style", 260, "..\\BBMgr_H4XX_UBIFS", BBMgr_H4XX_UBIFS::Construct);

BBMgr_H4XX_UBIFS::BBMgr_H4XX_UBIFS(BB_SCHEME_CTOR_PARAMS)
    : UbiScheme(BB_SCHEME_CTOR_ARGS, {.file = _BBFileName,
                                      .count_zero_line = 270,
                                      .blank_start_line = 300,
                                      .blank_end_line = 301,
                                      .end_part_line = 520,
                                      .clamp = false,
                                      .blank_check = true,
                                      .deselect = 1,
                                      .tail_left = false})
{
}
