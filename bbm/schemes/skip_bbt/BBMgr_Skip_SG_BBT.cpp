// "Skip_SG_BBT" (unique ID 227): bad blocks skipped over the whole device
// (logical blocks 0 to m_dev_blocks - m_blk_bad_max - 1 on each socket's good
// blocks in order), and the SG bad-block tables (SgBbtScheme.h) in pages 0
// and 1 of each socket's highest good block (BBT0) and of the next one below
// it (BBT1), with the 16-bit code of each 256-byte piece in the spare area
// unless "Hardware ECC" (required) is nonzero.
//
// The logical blocks between the skip range and the two table blocks have
// no physical block: they leave the job. A socket whose skip range would
// reach its table blocks is rejected.
#include <algorithm>

#include "bbm/schemes/skip_bbt/SgBbtScheme.h"
#include "include/Kernel.h"

class BBMgr_SG_BBT : public SgBbtScheme {
public:
    BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SG_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BadBlocksReadNotify() override;

    uint32_t m_dwHardwareEcc = 0; // "Hardware ECC": 0 = the software code in the table pages

private:
    // Logical blocks of the skip range: 0 to m_dev_blocks - m_blk_bad_max - 1,
    // below the two table blocks.
    uint64_t SkipEnd() const;
};

BB_SCHEME_REGISTER("Skip_SG_BBT", 227, "..\\BBMgr_Skip_SG_BBT", BBMgr_SG_BBT::Construct);

namespace {
const SgBbtScheme::Style kStyle{_BBFileName, 31, false, 2};
} // namespace

BBMgr_SG_BBT::BBMgr_SG_BBT(BB_SCHEME_CTOR_PARAMS) : SgBbtScheme(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgr_SG_BBT::~BBMgr_SG_BBT() { kern::dbg_printf("BBMgr_SG_BBT: dtor\n"); }

BadBlockMgr* BBMgr_SG_BBT::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SG_BBT>(params); }

uint64_t BBMgr_SG_BBT::SkipEnd() const
{
    const uint64_t below_tables = m_dev_blocks >= 2 ? m_dev_blocks - 2 : 0;
    return m_blk_bad_max < m_dev_blocks ? std::min<uint64_t>(m_dev_blocks - m_blk_bad_max, below_tables) : 0;
}

void BBMgr_SG_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_dwHardwareEcc = 0;
    if (!SFValueGetPrivate("Hardware ECC", &m_dwHardwareEcc, __LINE__, _BBFileName))
        return;
    PostF("ECC config for BBT %d \n", static_cast<int>(m_dwHardwareEcc));
    MapsAllocate();
    // The two table blocks are always programmed; the blocks between the
    // skip range and them have no physical block and leave the job.
    TableBlocksSelect();
    for (uint64_t b = SkipEnd(); b + 2 < m_dev_blocks; ++b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    if (!WorkSpaceTake())
        RaiseF(545, __LINE__, _BBFileName, "ECC config for BBT %d \nWork Space not large enough, check Database !!!",
               static_cast<int>(m_dwHardwareEcc));
}

bool BBMgr_SG_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    for (uint32_t* map : m_dwBlockMap)
        if (map)
            std::fill_n(map, m_dev_blocks, kNoBlock);
    const uint64_t skip_end = SkipEnd();
    for (uint64_t i = 0; i < skip_end; ++i) {
        unsigned long phys[kMaxSockets] = {};
        BBMgr_Skip::BlockNumTranslate(static_cast<unsigned long>(i), phys, 0);
        for (int s = 0; s < kMaxSockets; ++s) {
            m_dwPhyBlock[s] = static_cast<uint32_t>(phys[s]);
            if (m_dwBlockMap[s])
                m_dwBlockMap[s][i] = m_dwPhyBlock[s];
        }
    }
    TableBlocksFind();
    TableBlocksMap();
    const bool refused = TableBlocksCheck(0, skip_end);
    TablePagesBuild(m_dwHardwareEcc == 0 ? PageCode::Ecc16 : PageCode::None);
    return refused;
}
