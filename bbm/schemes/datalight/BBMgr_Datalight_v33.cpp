#include "bbm/schemes/datalight/BBMgr_Datalight_v33.h"

#include "include/Kernel.h"

namespace {

extern const DatalightV33Style kStyle;

} // namespace

BB_SCHEME_REGISTER("Datalight FlashFX Pro 3.3", 206, "..\\BBMgr_Datalight_v33", BBMgrDatalight_v33::Construct);

namespace {

const DatalightV33Style kStyle = {_BBFileName, 24, 2, false, 226, 569};

} // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(BB_SCHEME_CTOR_PARAMS) : DatalightV33Scheme(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { kern::dbg_printf("BBMgrDatalight_v33: dtor\n"); }

BadBlockMgr* BBMgrDatalight_v33::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrDatalight_v33>(params); }
