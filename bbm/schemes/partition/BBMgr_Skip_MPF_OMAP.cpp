// "Qualcomm Multiple Partition style" (unique ID 217): the QMP partition
// engine on any page size, with a special-mark list whose length follows
// the main area rather than the spare area.
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionEngine<16> {
public:
    BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_MPF_OMAP() override { kern::dbg_printf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MPF_OMAP>(params); }

protected:
    void SpecialBBmarkBuild() override;
};

BB_SCHEME_REGISTER("Qualcomm Multiple Partition style", 217, "..\\BBMgr_Skip_MPF_OMAP",
                   BBMgr_Skip_MPF_OMAP::Construct);

namespace {
const BBMgr_Skip_MPF_OMAP::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", nullptr, true, true,
};
} // namespace

BBMgr_Skip_MPF_OMAP::BBMgr_Skip_MPF_OMAP(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

void BBMgr_Skip_MPF_OMAP::SpecialBBmarkBuild()
{
    // The lengths of the three known page sizes are their usual spare-area
    // byte counts; any other page takes its own spare-area size.
    uint32_t entries;
    switch (m_dev_word_size * m_mainarea_sz_words) {
    case 512: entries = 16; break;
    case 2048: entries = 64; break;
    case 4096: entries = 224; break;
    default: entries = m_spare_sz_words * m_dev_word_size; break;
    }
    QmpSpecialBBmarkBuild(entries);
}
