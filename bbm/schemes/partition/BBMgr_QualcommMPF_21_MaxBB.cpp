// "QMP v2.1 with Max Bad Blocks" (unique ID 316): the QMP v2.1 partition
// engine where each partition also carries a bad-block maximum, read as
// "QMP Partition %d Attribute" after its Length (required like the other
// fields). A socket with more bad blocks inside a partition than that
// maximum, or than the partition's reserve, is rejected with "Not enough
// blocks in partition %d on Skt%d \n" and the usual failure report; an
// Attribute of 0xFFFFFFFF sets no limit beyond the reserve.
#include "bbm/schemes/partition/QmpV21PartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_QualcommMPF_21_MaxBB : public QmpV21PartitionEngine {
public:
    BBMgr_QualcommMPF_21_MaxBB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommMPF_21_MaxBB() override { kern::dbg_printf("BBMgr_QualcommMPF_21_MaxBB: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_QualcommMPF_21_MaxBB>(params);
    }
};

BB_SCHEME_REGISTER("QMP v2.1 with Max Bad Blocks", 316, "..\\BBMgr_QualcommMPF_21_MaxBB",
                   BBMgr_QualcommMPF_21_MaxBB::Construct);

namespace {
const BBMgr_QualcommMPF_21_MaxBB::Style kStyle{_BBFileName, "Skt", false, true};
} // namespace

BBMgr_QualcommMPF_21_MaxBB::BBMgr_QualcommMPF_21_MaxBB(BB_SCHEME_CTOR_PARAMS)
    : QmpV21PartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}
