#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Qualcomm MSM6100 EFS style", 9, "..\\BBMgr_QualcommEFS", BBMgr_QualcommEFS::Construct);

BBMgr_QualcommEFS::BBMgr_QualcommEFS(BB_SCHEME_CTOR_PARAMS) : EfsPartitionEngine(BB_SCHEME_CTOR_ARGS, _BBFileName) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { kern::dbg_printf("BBMgr_QualcommEFS: dtor\n"); }

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QualcommEFS>(params); }

bool BBMgr_QualcommEFS::BadBlocksReadNotify() { return CheckAndMap(Checks::kFsStartGood, Padding::kUnmapped); }
