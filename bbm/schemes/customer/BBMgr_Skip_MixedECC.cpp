// "Skip with mixed ECC" (unique ID 259): the QMP partition engine whose
// blocks from the start of partition 2 ("QMP Partition 2 Start") on are
// programmed and verified with the device's on-chip ECC on (slot 39 answers
// 15 there, 0 below; always 0 with partition 2 unused). No page-size
// refusal; the QMP mark list is built for main areas of 512, 2048 and 4096
// bytes but not offered, so the engine scans with its usual marks.
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Skip_MixedECC : public QmpPartitionEngine<16> {
public:
    BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_MixedECC() override { kern::dbg_printf("BBMgr_Skip_MixedECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MixedECC>(params); }

    int HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    uint16_t* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }
    int QueryExpOnChipECCState(int blk) override;

protected:
    void SpecialBBmarkBuild() override { UsualPagesSpecialBBmarkBuild(); }
};

BB_SCHEME_REGISTER("Skip with mixed ECC", 259, "..\\BBMgr_Skip_MixedECC", BBMgr_Skip_MixedECC::Construct);

namespace {
const BBMgr_Skip_MixedECC::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", nullptr, true, true,
};
} // namespace

BBMgr_Skip_MixedECC::BBMgr_Skip_MixedECC(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

int BBMgr_Skip_MixedECC::QueryExpOnChipECCState(int blk)
{
    return static_cast<uint32_t>(blk) >= m_dwPartStart[1] ? 15 : 0;
}
