// "SKIP OMAP4FX7500": logical block 0 on block 0, which must be good; the
// other blocks skip bad blocks.
#include "bbm/schemes/skip/Block0SkipScheme.h"
#include "include/Kernel.h"

class BBMgr_SKIP_OMAP4FX7500 : public Block0SkipScheme {
public:
    BBMgr_SKIP_OMAP4FX7500(BB_SCHEME_CTOR_PARAMS) : Block0SkipScheme(false, BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_SKIP_OMAP4FX7500() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("SKIP OMAP4FX7500", 228, "..\\BBMgr_SKIP_OMAP4FX7500", BBMgr_SKIP_OMAP4FX7500::Construct);

BBMgr_SKIP_OMAP4FX7500::~BBMgr_SKIP_OMAP4FX7500() { kern::dbg_printf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }

BadBlockMgr* BBMgr_SKIP_OMAP4FX7500::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_SKIP_OMAP4FX7500>(params);
}
