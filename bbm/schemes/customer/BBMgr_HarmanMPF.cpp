// "Harman Multiple Partition style" (unique ID 190): the QMP partition
// engine on every page size, with a special-mark list of 64 entries
// whatever the spare area, and a socket short of blocks named "DUT<n>".
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_HarmanMPF : public QmpPartitionEngine<16> {
public:
    BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_HarmanMPF() override { kern::dbg_printf("BBMgr_HarmanMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HarmanMPF>(params); }

protected:
    void SpecialBBmarkBuild() override { QmpSpecialBBmarkBuild(64); }
};

BB_SCHEME_REGISTER("Harman Multiple Partition style", 190, "..\\BBMgr_HarmanMPF", BBMgr_HarmanMPF::Construct);

namespace {
const BBMgr_HarmanMPF::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_HarmanMPF::BBMgr_HarmanMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
