// "GBBM v2.2 for SMD Image Format" (95): the GBBM 2.2 layout
// (Gbbm22Scheme.h); its control pages are built after each bad-block scan.
#include "bbm/schemes/samsung_gbbm/Gbbm22Scheme.h"
#include "include/Kernel.h"

class BBMgr_GBBM22_SMDImageFormat : public Gbbm22Scheme {
public:
    BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM22_SMDImageFormat() override { kern::dbg_printf("BBMgr_GBBM22_SMDImageFormat: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_GBBM22_SMDImageFormat>(params);
    }
};

BB_SCHEME_REGISTER("GBBM v2.2 for SMD Image Format", 95, "..\\BBMgr_GBBM22_SMDImageFormat",
                   BBMgr_GBBM22_SMDImageFormat::Construct);

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(BB_SCHEME_CTOR_PARAMS)
    : Gbbm22Scheme(BB_SCHEME_CTOR_ARGS, _BBFileName)
{
    kern::dbg_printf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}
