// "Marvell Multiple Partition style" (unique ID 283): the QMP partition
// engine over the "MMP Partition <n> ..." table, on any page size, with a
// fixed special-mark list of its own.
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class MarvellMPF : public QmpPartitionEngine<16> {
public:
    MarvellMPF(BB_SCHEME_CTOR_PARAMS);
    ~MarvellMPF() override { kern::dbg_printf("MarvellMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<MarvellMPF>(params); }

protected:
    void SpecialBBmarkBuild() override;
};

BB_SCHEME_REGISTER("Marvell Multiple Partition style", 283, "..\\MarvellMPF", MarvellMPF::Construct);

namespace {
constexpr PartitionTable::NameTable<16> kMmpNames{"MMP"};
const MarvellMPF::Style kStyle{
    _BBFileName, "MMP", &kMmpNames, "SKT ", nullptr, true, true,
};
} // namespace

MarvellMPF::MarvellMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

void MarvellMPF::SpecialBBmarkBuild()
{
    FixedSpecialBBmarkBuild({225, 224, {0, 90}, 2}, {224, 112, {0, 45}, 2});
}
