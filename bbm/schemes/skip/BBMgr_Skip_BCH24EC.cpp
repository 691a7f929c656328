// "Skip BCH24-EC": "Skip Bad Blocks" in a class of its own; despite the name
// no code is generated or checked.
#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BCH24EC() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Skip BCH24-EC", 251, "..\\BBMgr_Skip_BCH24EC", BBMgr_Skip_BCH24EC::Construct);

BBMgr_Skip_BCH24EC::~BBMgr_Skip_BCH24EC() { kern::dbg_printf("BBMgr_Skip_BCH24EC: dtor\n"); }

BadBlockMgr* BBMgr_Skip_BCH24EC::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_BCH24EC>(params);
}
