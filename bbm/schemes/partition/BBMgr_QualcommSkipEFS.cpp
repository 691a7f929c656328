// "Qualcomm MSM EFS Skip" (unique ID 43): the EFS layout with the padding
// image blocks placed behind the boot/code part. A padding block that would
// reach the FS start is left out and taken out of the erase list. A bad FS
// start block is skipped like any other.
#include "bbm/schemes/partition/EfsPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_QualcommSkipEFS : public EfsPartitionEngine {
public:
    BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommSkipEFS() override { kern::dbg_printf("BBMgr_QualcommSkipEFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QualcommSkipEFS>(params); }

    bool BadBlocksReadNotify() override { return CheckAndMap(Checks::kPlain, Padding::kPlaced); }
};

BB_SCHEME_REGISTER("Qualcomm MSM EFS Skip", 43, "..\\BBMgr_QualcommSkipEFS", BBMgr_QualcommSkipEFS::Construct);

BBMgr_QualcommSkipEFS::BBMgr_QualcommSkipEFS(BB_SCHEME_CTOR_PARAMS) : EfsPartitionEngine(BB_SCHEME_CTOR_ARGS, _BBFileName) {}
