// "UBIFS Multiple Partition Style" (unique ID 282): the UBI image-header
// layout in its plainest form. A UBI partition's blank range is cut at the
// image's end; block 0 then takes the range's last block (on sockets without
// bad blocks, the device's last block).
#include "bbm/schemes/reserved_area/UbiScheme.h"
#include "include/Kernel.h"

class BBMgr_UBIFSMPF : public UbiScheme {
public:
    BBMgr_UBIFSMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_UBIFSMPF() override { kern::dbg_printf("BBMgr_UBIFSMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_UBIFSMPF>(params); }
};

BB_SCHEME_REGISTER("UBIFS Multiple Partition Style", 282, "..\\BBMgr_UBIFS", BBMgr_UBIFSMPF::Construct);

BBMgr_UBIFSMPF::BBMgr_UBIFSMPF(BB_SCHEME_CTOR_PARAMS)
    : UbiScheme(BB_SCHEME_CTOR_ARGS, {.file = _BBFileName,
                                      .count_zero_line = 263,
                                      .blank_start_line = 299,
                                      .blank_end_line = 300,
                                      .end_part_line = 511,
                                      .clamp = true,
                                      .blank_check = false,
                                      .deselect = 1,
                                      .tail_left = false})
{
}
