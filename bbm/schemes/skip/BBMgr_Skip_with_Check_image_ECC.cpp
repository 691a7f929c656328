// "Skip with Check image ECC": logical block 0 on block 0 even when that
// block is bad; the other blocks skip bad blocks; the engine erases block by
// block through the scheme.
#include "bbm/schemes/skip/Block0SkipScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_with_Check_image_ECC : public Block0SkipScheme {
public:
    BBMgr_Skip_with_Check_image_ECC(BB_SCHEME_CTOR_PARAMS) : Block0SkipScheme(true, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_Skip_with_Check_image_ECC() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    int NeedBBMStyleErase() override;
};

BB_SCHEME_REGISTER("Skip with Check image ECC", 254, "..\\BBMgr_Skip_with_Check_image_ECC",
                   BBMgr_Skip_with_Check_image_ECC::Construct);

BBMgr_Skip_with_Check_image_ECC::~BBMgr_Skip_with_Check_image_ECC()
{
    kern::dbg_printf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
}

BadBlockMgr* BBMgr_Skip_with_Check_image_ECC::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_with_Check_image_ECC>(params);
}

int BBMgr_Skip_with_Check_image_ECC::NeedBBMStyleErase() { return 1; }
