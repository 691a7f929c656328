// "Thales Navigation Skip": a class of its own that lays the image out
// exactly as "Skip Bad Blocks".
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Thales_Nav_Skip : public SkipStyleScheme {
public:
    using SkipStyleScheme::SkipStyleScheme;
    ~BBMgr_Thales_Nav_Skip() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Thales Navigation Skip", 23, "..\\BBMgr_Thales_Nav_Skip", BBMgr_Thales_Nav_Skip::Construct);

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() { kern::dbg_printf("BBMgr_Thales_Nav_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Thales_Nav_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Thales_Nav_Skip>(params);
}
