// "Skip MPF unlimit BLK" (unique ID 327): the QMP partition scheme of
// "Qualcomm Multiple Partition style" unchanged, under a source file and a
// trace of its own.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "include/Kernel.h"

class BBMgr_SkipMPFUnLimitBLK : public QmpPartitionEngine<16> {
public:
    BBMgr_SkipMPFUnLimitBLK(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPFUnLimitBLK() override { kern::dbg_printf("BBMgr_SkipMPFUnLimitBLK: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPFUnLimitBLK>(params); }
};

BB_SCHEME_REGISTER("Skip MPF unlimit BLK", 327, "..\\BBMgr_SkipMPF_UnlimitBLK", BBMgr_SkipMPFUnLimitBLK::Construct);

namespace {
const BBMgr_SkipMPFUnLimitBLK::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", BBMgr_QualcommMPF::kPageSizes, true, true,
};
} // namespace

BBMgr_SkipMPFUnLimitBLK::BBMgr_SkipMPFUnLimitBLK(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}
