// "AMAX GBBM v2.2" (112): the GBBM 2.2 layout (Gbbm22Scheme.h) whose control
// pages are built again from the current bad-block lists whenever block 0,
// page 0 is asked for, so that every pass starts from them.
#include "bbm/schemes/samsung_gbbm/Gbbm22Scheme.h"
#include "include/Kernel.h"

class BBMgr_GBBM22_AMAX : public Gbbm22Scheme {
public:
    BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GBBM22_AMAX() override { kern::dbg_printf("BBMgr_GBBM22_AMAX: dtor\n"); }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_GBBM22_AMAX>(params); }

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        if (PageRangeCheck(blk, page, m_lines.page_range) && blk == 0 && page == 0)
            PCBBufferGenerate();
        Gbbm22Scheme::PageDataGet(blk, page, mode, data_p, ipi);
    }
};

BB_SCHEME_REGISTER("AMAX GBBM v2.2", 112, "..\\BBMgr_GBBM22_AMAX", BBMgr_GBBM22_AMAX::Construct);

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(BB_SCHEME_CTOR_PARAMS) : Gbbm22Scheme(BB_SCHEME_CTOR_ARGS, _BBFileName)
{
    kern::dbg_printf("BBMgr_GBBM22_AMAX::ctor\n");
}
