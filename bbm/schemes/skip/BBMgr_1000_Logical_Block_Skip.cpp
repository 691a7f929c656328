// "1000 Logical Block Skip": zones of 1024 blocks holding 1000 logical blocks
// each, the first zone 1001; at most 22 bad blocks per zone; the host may
// move the bad-block mark.
#include "bbm/schemes/skip/ZoneSkipScheme.h"
#include "include/Kernel.h"

class BBMgr_1000_Logical_Block_Skip : public ZoneSkipScheme {
public:
    BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_1000_Logical_Block_Skip() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BadBlocksReadNotify() override;

    static constexpr uint32_t kZoneBadMax = 22;
};

BB_SCHEME_REGISTER("1000 Logical Block Skip", 21, "..\\BBMgr_1000_Logical_Block_Skip",
                   BBMgr_1000_Logical_Block_Skip::Construct);

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(BB_SCHEME_CTOR_PARAMS)
    : ZoneSkipScheme(1, _BBFileName, BB_SCHEME_CTOR_ARGS)
{
    ZoneCountSet();
    MarkOffsetFeatureApply(53, __LINE__, _BBFileName);
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip()
{
    kern::dbg_printf("BBMgr_1000_Logical_Block_Skip: dtor\n");
}

BadBlockMgr* BBMgr_1000_Logical_Block_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_1000_Logical_Block_Skip>(params);
}

void BBMgr_1000_Logical_Block_Skip::Initialize()
{
    ZoneCountRequire();
    BadBlockMgr::Initialize();
}

// The zone limit keeps every zone's logical blocks inside the zone (zone 0
// has 23 blocks in reserve, the others 24), so no two logical blocks of an
// accepted socket can meet on one physical block.
bool BBMgr_1000_Logical_Block_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool declined = false;
    for (int i = 0; i < kMaxSockets; ++i) {
        for (uint32_t zone = 0; zone < m_wZoneCount; ++zone) {
            const int64_t first = int64_t{zone} * kZoneBlocks;
            uint32_t count = 0;
            for (uint32_t k = 0; k < m_bad_blk_listed[i]; ++k) {
                const auto b = static_cast<int32_t>(m_bad_blk_list_p[i][k].dwBlkNum);
                if (first <= b && b < first + kZoneBlocks)
                    ++count;
            }
            if (count <= kZoneBadMax)
                continue;
            PostF("Too many bad blocks in DUT%d (Zone %u: %u blks)", i + 1, zone, count);
            if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << i), 0, 1) == 0)
                declined = true;
            break;
        }
    }
    return declined;
}
