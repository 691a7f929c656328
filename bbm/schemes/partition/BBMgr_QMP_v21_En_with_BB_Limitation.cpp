// "QMP v21 En with BB Limitation" (unique ID 298): the QMP v2.1 partition
// engine with areas of limited bad blocks beside the partitions.
//
// Area n (from 1) is given by "BBL Partition <n> Start", "BBL Partition <n>
// End" (physical blocks, inclusive) and "BBL Partition <n> Maximum Num of BB
// Allowed". The areas are read in ascending order until the first n whose
// Start the host does not hold; an area that has a Start needs the other
// two. A Start of all ones marks an area unused. At each power-up, once the
// bad-block lists pass the base checks and the partitions are mapped, a
// socket with more listed bad blocks inside an area than its maximum is
// rejected: "Actual numbers of BB are over max number of BB allowed in the
// Special Area  %d on DUT%d \n" with the area's number and the socket, then
// the usual failure report; a refused report stops the job.
#include <vector>

#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/QmpV21PartitionEngine.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

class BBMgr_QMP_v21_En_with_BB_Limitation : public QmpV21PartitionEngine {
public:
    BBMgr_QMP_v21_En_with_BB_Limitation(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QMP_v21_En_with_BB_Limitation() override
    {
        kern::dbg_printf("BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_QMP_v21_En_with_BB_Limitation>(params);
    }

    void Initialize() override;
    bool BadBlocksReadNotify() override;

    struct LimitArea {
        uint32_t start;
        uint32_t end;
        uint32_t max_bad;
    };
    std::vector<LimitArea> m_limit_areas; // area n at index n - 1

private:
    void LimitAreasRead();
    bool LimitAreasCheck();
};

BB_SCHEME_REGISTER("QMP v21 En with BB Limitation", 298, "..\\BBMgr_QMP_v21_En_with_BB_Limitation",
                   BBMgr_QMP_v21_En_with_BB_Limitation::Construct);

namespace {
const BBMgr_QMP_v21_En_with_BB_Limitation::Style kStyle{_BBFileName, "DUT", false, false};
} // namespace

BBMgr_QMP_v21_En_with_BB_Limitation::BBMgr_QMP_v21_En_with_BB_Limitation(BB_SCHEME_CTOR_PARAMS)
    : QmpV21PartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}

void BBMgr_QMP_v21_En_with_BB_Limitation::Initialize()
{
    QmpV21PartitionEngine::Initialize();
    LimitAreasRead();
}

void BBMgr_QMP_v21_En_with_BB_Limitation::LimitAreasRead()
{
    m_limit_areas.clear();
    char name[PartitionTable::kNameSize];
    // No more areas than the device has blocks, whatever the host holds.
    for (uint32_t n = 1; n <= m_dev_blocks; ++n) {
        LimitArea area{};
        PartitionTable::FeatureName(name, sizeof name, "BBL", n, "Start");
        if (!m_flash_prog_api_p->SFValueGet(name, &area.start))
            break;
        PartitionTable::FeatureName(name, sizeof name, "BBL", n, "End");
        if (!SFValueGetPrivate(name, &area.end, __LINE__, _BBFileName))
            return;
        PartitionTable::FeatureName(name, sizeof name, "BBL", n, "Maximum Num of BB Allowed");
        if (!SFValueGetPrivate(name, &area.max_bad, __LINE__, _BBFileName))
            return;
        m_limit_areas.push_back(area);
    }
}

bool BBMgr_QMP_v21_En_with_BB_Limitation::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool refused = MapBlocks();
    return LimitAreasCheck() || refused;
}

bool BBMgr_QMP_v21_En_with_BB_Limitation::LimitAreasCheck()
{
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        for (size_t a = 0; a < m_limit_areas.size(); ++a) {
            const LimitArea& area = m_limit_areas[a];
            if (PartitionTable::IsUsed(area.start) &&
                SocketChecks::ListedIn(*this, s, area.start, area.end) > area.max_bad)
                refused |= SocketChecks::Reject(
                    *this, s,
                    "Actual numbers of BB are over max number of BB allowed in the Special Area  %d on DUT%d \n",
                    static_cast<int>(a + 1), static_cast<int>(SocketNumChange(s + 1)));
        }
    }
    return refused;
}
