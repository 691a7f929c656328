// "Marvell File System" (unique ID 105): the QMP partition engine without
// the deselection behind partition 16's data, without commits, without the
// page-size check, and with a fixed seven-entry special-mark list.
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Marvell : public QmpPartitionEngine<16> {
public:
    BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Marvell() override { kern::dbg_printf("BBMgr_Marvell: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Marvell>(params); }

protected:
    void SpecialBBmarkBuild() override;
};

BB_SCHEME_REGISTER("Marvell File System", 105, "..\\BBMgr_Marvell", BBMgr_Marvell::Construct);

namespace {
const BBMgr_Marvell::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, false, false,
};
} // namespace

BBMgr_Marvell::BBMgr_Marvell(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

void BBMgr_Marvell::SpecialBBmarkBuild()
{
    // c, 0, 0, 0, 0, c, 15 in an 18-byte allocation, on either bus width.
    const FixedMarkLayout layout{9, 6, {0, 5}, 2};
    FixedSpecialBBmarkBuild(layout, layout);
}
