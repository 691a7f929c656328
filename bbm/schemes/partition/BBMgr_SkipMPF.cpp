// "Skip with Partition style" (unique ID 66): up to 28 partitions given in
// pages by the "SMP Partition ..." features. Each partition's reserve and
// every block outside the partitions leave the job; the special-mark list
// is the QMP rule over 64 entries. The machinery is SkipPartitionEngine<28>.
#include "bbm/schemes/partition/SkipPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_SkipMPF : public SkipPartitionEngine<28> {
public:
    BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPF() override { kern::dbg_printf("BBMgr_SkipMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF>(params); }
};

BB_SCHEME_REGISTER("Skip with Partition style", 66, "..\\BBMgr_Skip_Partition", BBMgr_SkipMPF::Construct);

namespace {
const BBMgr_SkipMPF::Style kStyle{_BBFileName, true, 0, true};
} // namespace

BBMgr_SkipMPF::BBMgr_SkipMPF(BB_SCHEME_CTOR_PARAMS) : SkipPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
