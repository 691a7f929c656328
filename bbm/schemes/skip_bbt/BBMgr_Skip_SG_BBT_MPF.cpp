// "Skip_SG_BBT_MPF" (unique ID 244): "Skip_SG_BBT" with up to 16 partitions
// of the QMP table ("QMP Partition n Start/End/Length/Attribute", all 64
// required, Attribute read and not used). Bad blocks are skipped inside each
// partition; a partition with more bad blocks than End - Start + 1 - Length
// fails the socket ("Not enough blocks in partition %d on DUT%d \n"), as
// does one whose data would be pushed onto a table block. Only the data
// blocks of the partitions (Start to Start + Length - 1) and the two table
// blocks are in the job; the tables are those of "Skip_SG_BBT".
#include <cstdio>

#include "bbm/schemes/partition/QmpDeselection.h"
#include "bbm/schemes/skip_bbt/SgBbtScheme.h"
#include "include/Kernel.h"

class BBMgr_SG_BBT_MPF : public SgBbtPartitionScheme {
public:
    BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SG_BBT_MPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BadBlocksReadNotify() override;

    uint32_t m_dwHardwareEcc = 0; // "Hardware ECC": 0 = the software code in the table pages
};

BB_SCHEME_REGISTER("Skip_SG_BBT_MPF", 244, "..\\BBMgr_Skip_SG_BBT_MPF", BBMgr_SG_BBT_MPF::Construct);

namespace {
const SgBbtScheme::Style kStyle{_BBFileName, 31, false, 2};
} // namespace

BBMgr_SG_BBT_MPF::BBMgr_SG_BBT_MPF(BB_SCHEME_CTOR_PARAMS) : SgBbtPartitionScheme(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgr_SG_BBT_MPF::~BBMgr_SG_BBT_MPF() { kern::dbg_printf("BBMgr_SG_BBT_MPF: dtor\n"); }

BadBlockMgr* BBMgr_SG_BBT_MPF::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_SG_BBT_MPF>(params);
}

void BBMgr_SG_BBT_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwHardwareEcc = 0;
    if (!SFValueGetPrivate("Hardware ECC", &m_dwHardwareEcc, __LINE__, _BBFileName))
        return;
    std::snprintf(m_szMsg, sizeof m_szMsg, "ECC config for BBT %d \n", static_cast<int>(m_dwHardwareEcc));
    m_flash_prog_api_p->EvtLogPost(m_szMsg);
    PartitionsRead();
    MapsAllocate();

    // Job list 1: only the partitions' data and the two table blocks.
    QmpDeselection::DeselectAll(*this);
    QmpDeselection::SelectData(*this, kPartitions, m_dwPartStart, m_dwPartLength, _BBFileName);
    TableBlocksSelect();
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    if (!WorkSpaceTake())
        RaiseF(545, __LINE__, _BBFileName, "ECC config for BBT %d \nWork Space not large enough, check Database !!!",
               static_cast<int>(m_dwHardwareEcc));
}

bool BBMgr_SG_BBT_MPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = MapPartitions();
    TablePagesBuild(m_dwHardwareEcc == 0 ? PageCode::Ecc16 : PageCode::None);
    return refused;
}
