#include "bbm/schemes/partition/BBMgr_QualcommMPF_21.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Qualcomm Multiple Partition v2.1", 115, "..\\BBMgr_QualcommMPF_21",
                   BBMgr_QualcommMPF_21::Construct);

namespace {
const BBMgr_QualcommMPF_21::Style kStyle{_BBFileName, "DUT", false, false};
} // namespace

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(BB_SCHEME_CTOR_PARAMS) : QmpV21PartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { kern::dbg_printf("BBMgr_QualcommMPF_21: dtor\n"); }

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_QualcommMPF_21>(params);
}
