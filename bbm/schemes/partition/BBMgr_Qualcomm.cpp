#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Qualcomm MSM6100 style", 6, "..\\BBMgr_Qualcomm", BBMgr_Qualcomm::Construct);

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { kern::dbg_printf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Qualcomm>(params); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
