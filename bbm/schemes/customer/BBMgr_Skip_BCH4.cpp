// "Skip BCH4" (unique ID 311): the QMP partition engine on every page size
// and with no special-mark list: the engine's scan checks the device's usual
// mark, and no mark feature is read. It computes no code: the partition skip
// is all it does.
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Skip_BCH4 : public QmpPartitionEngine<16> {
public:
    BBMgr_Skip_BCH4(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_BCH4() override { kern::dbg_printf("BBMgr_Skip_BCH4: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_BCH4>(params); }

    int HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    uint16_t* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

protected:
    void SpecialBBmarkBuild() override {}
};

BB_SCHEME_REGISTER("Skip BCH4", 311, "..\\BBMgr_Skip_BCH4", BBMgr_Skip_BCH4::Construct);

namespace {
const BBMgr_Skip_BCH4::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", nullptr, true, true,
};
} // namespace

BBMgr_Skip_BCH4::BBMgr_Skip_BCH4(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
