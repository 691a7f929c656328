// "Skip_Inventec": "Skip Bad Blocks" for large-page devices with blocks 0 to 9
// required good; the engine also rewrites the marks of every bad block at the
// first program for this scheme.
#include "bbm/schemes/skip/RequiredGoodSkipScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_Inventec : public RequiredGoodSkipScheme {
public:
    BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_Inventec() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    void RequiredGoodAreaSet() override;
};

BB_SCHEME_REGISTER("Skip_Inventec", 88, "..\\BBMgr_Skip_Inventec", BBMgr_Skip_Inventec::Construct);

namespace {
// The mark is the low byte of spare words 5, 21, 37 and 53: bad when any of
// them differs.
const RequiredGoodSkipScheme::MarkCode kMarks8[] = {{5, 4}, {21, 4}, {37, 4}, {53, 4}};
} // namespace

BBMgr_Skip_Inventec::BBMgr_Skip_Inventec(BB_SCHEME_CTOR_PARAMS)
    : RequiredGoodSkipScheme("BBMgr_Skip_Inventec", kMarks8, 4, _BBFileName, BB_SCHEME_CTOR_ARGS)
{
}

BBMgr_Skip_Inventec::~BBMgr_Skip_Inventec() { kern::dbg_printf("BBMgr_Skip_Inventec: dtor\n"); }

BadBlockMgr* BBMgr_Skip_Inventec::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_Inventec>(params);
}

void BBMgr_Skip_Inventec::RequiredGoodAreaSet()
{
    m_dwReqGoodStart = 0;
    m_dwReqGoodCount = 10;
}
