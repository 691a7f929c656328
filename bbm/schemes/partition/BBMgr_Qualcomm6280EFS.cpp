// "Qualcomm MSM6280 EFS style" (unique ID 56): the MSM6100 EFS layout, whose
// checks reject a socket listing more bad blocks than the maximum or the
// padding, and otherwise only one whose bad blocks up to the FS start
// outnumber the padding. A bad FS start block is skipped like any other.
// Its set-up is the MSM6100 scheme's, whose source name its errors carry.
#include "bbm/schemes/partition/BBMgr_QualcommEFS.h"
#include "include/Kernel.h"

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_Qualcomm6280EFS() override { kern::dbg_printf("BBMgr_Qualcomm6280EFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Qualcomm6280EFS>(params); }

    bool BadBlocksReadNotify() override { return CheckAndMap(Checks::kReserved, Padding::kUnmapped); }
};

BB_SCHEME_REGISTER("Qualcomm MSM6280 EFS style", 56, "..\\BBMgr_Qualcomm6280EFS", BBMgr_Qualcomm6280EFS::Construct);
