// "Infinion Multiple Partitions style" (unique ID 136): the QMP partition
// engine over the "IMP Partition <n> Start/End/Length" table, on every page
// size, with a fixed special-mark list of 55 entries (no mark feature read)
// that only pages of more than 512 main-area words use, and a socket short
// of blocks named "DUT<n>".
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_InfinionMPF : public QmpPartitionEngine<16> {
public:
    BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_InfinionMPF() override { kern::dbg_printf("BBMgr_InfinionMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_InfinionMPF>(params); }

    int HasSpecialBBmark() override { return m_mainarea_sz_words > 512 ? 1 : 0; }

protected:
    // 8-bit bus: 3 at entries 0, 52 and 53, the end at 54; 16-bit bus: 1 at
    // entries 0, 26 and 27, the end at 28; 0 elsewhere.
    void SpecialBBmarkBuild() override { FixedSpecialBBmarkBuild({55, 54, {0, 52, 53}, 3}, {55, 28, {0, 26, 27}, 3}); }
};

BB_SCHEME_REGISTER("Infinion Multiple Partitions style", 136, "..\\BBMgr_InfinionMPF", BBMgr_InfinionMPF::Construct);

namespace {
constexpr PartitionTable::NameTable<16> kImpNames{"IMP"};
const BBMgr_InfinionMPF::Style kStyle{
    _BBFileName, "IMP", &kImpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_InfinionMPF::BBMgr_InfinionMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
