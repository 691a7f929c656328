// "Skip with Segger Emfile": the Segger skip layout with the device's on-chip
// ECC; the image's pages are programmed as they are, on any page size.
#include "bbm/schemes/skip/BBMgr_Segger.h"

#include "include/Kernel.h"

class BBMgr_Ship_With_Segger_Emfile : public BBMgr_Segger {
public:
    BBMgr_Ship_With_Segger_Emfile(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Ship_With_Segger_Emfile() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
};

BB_SCHEME_REGISTER("Skip with Segger Emfile", 317, "..\\BBMgr_Ship_With_Segger_Emfile",
                   BBMgr_Ship_With_Segger_Emfile::Construct);

BBMgr_Ship_With_Segger_Emfile::BBMgr_Ship_With_Segger_Emfile(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Segger(BB_SCHEME_CTOR_ARGS)
{
    kern::dbg_printf("BBMgr_Ship_With_Segger_Emfile: Ctor\n");
}

BBMgr_Ship_With_Segger_Emfile::~BBMgr_Ship_With_Segger_Emfile()
{
    kern::dbg_printf("BBMgr_Ship_With_Segger_Emfile: dtor\n");
}

BadBlockMgr* BBMgr_Ship_With_Segger_Emfile::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Ship_With_Segger_Emfile>(params);
}

void BBMgr_Ship_With_Segger_Emfile::Initialize()
{
    BadBlockMgr::Initialize();
    PageBuffersPrepare(_BBFileName);
}
