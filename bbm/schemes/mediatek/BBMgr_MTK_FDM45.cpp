// "MTK NAND FDM 4.5" (unique ID 157): the file-transfer scheme 99
// (BBMgr_MTK.h) with a fifth partition feature, "Max blocks" (the physical
// blocks reserved for a partition; for the FS partition its data blocks),
// "MRFlag" in place of "MFlag" (1: block-list pages and the list tag
// "ENFB", 2: the tag "RESB"), "Version" (2: the ECC2 spare groups on every
// generated page) and "Feature set":
//   bit 0 set    the layout of 99, the list page with the RESB tags and a
//                32-bit count;
//   bit 0 clear  the list header, space and list pages at pages 0, 1 and 2
//                of partition 2's first block, and reserved partitions: from
//                the first partition from index 2 on with a reservation
//                (before the first that is not a code partition), each starts
//                its reservation after the previous one's first block, or
//                right after the previous one's last block without one.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/mediatek/BBMgr_MTK.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "include/Kernel.h"

class BBMgr_MTK_FDM45 : public BBMgr_MTK {
public:
    BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_FDM45() override { kern::dbg_printf("BBMgr_MTK_FDM45: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_FDM45>(params); }

    void SetSpareAreaValues_Ver2(const uint8_t* data, uint8_t* spare, bool with_fdm_ecc, int = 0)
    {
        MediaTekCodes::SetSpareAreaValues_Ver2(Spare(), data, spare, with_fdm_ecc);
    }
    uint32_t PartReserve(uint32_t i) const override { return i < kPartitions ? m_dwPartitionMaxblocks[i] : 0; }
    const char* PartTag(uint32_t i) const override;

    uint32_t m_dwPartitionMRFlag[kPartitions];
    uint32_t m_dwPartitionMaxblocks[kPartitions];
    uint32_t m_ECCVersion = 0;
    uint32_t m_Feature = 0;

protected:
    void ReadFeatures() override;
    uint32_t ListFlag(uint32_t i) const override { return m_dwPartitionMRFlag[i]; }
    uint32_t FsDataBlocks(uint32_t fs) const override { return m_dwPartitionMaxblocks[fs]; }
    bool MapCode(int s, const MtkPatternRegions::Skipper& skip) override;
    void SelectMore() override;
    ListSet ListSetPage(uint32_t page) const override;
    void MakeListPage(int s) override;
    void MakeSpacePage(int s) override;
    void Ecc(int s) override;
    void PatternEcc(int s, uint32_t v) override;

private:
    bool OwnLayout() const { return (m_Feature & 1) == 0; }
    // Feature set bit 0 clear: the partitions from `first` to `end` - 1 are
    // placed in runs of their own (first = end: none).
    void Runs(uint32_t& first, uint32_t& end) const;
};

BB_SCHEME_REGISTER("MTK NAND FDM 4.5", 157, "..\\BBMgr_MTK_FDM45.cpp", BBMgr_MTK_FDM45::Construct);

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(BB_SCHEME_CTOR_PARAMS) : BBMgr_MTK(BB_SCHEME_CTOR_ARGS, _BBFileName)
{
    for (uint32_t n = 0; n < kPartitions; ++n)
        m_dwPartitionMRFlag[n] = m_dwPartitionMaxblocks[n] = 0;
}

const char* BBMgr_MTK_FDM45::PartTag(uint32_t i) const
{
    if (i >= kPartitions)
        return nullptr;
    if (m_dwPartitionMRFlag[i] == 1)
        return "ENFB";
    if (m_dwPartitionMRFlag[i] == 2)
        return "RESB";
    return nullptr;
}

void BBMgr_MTK_FDM45::ReadFeatures()
{
    PartitionTable::Read(*this, "MTK", 1, kPartitions,
                         {{"Start", m_dwPartitionStartBlock, 386},
                          {"Size", m_dwPartitionSize, 387},
                          {"CodeFlag", m_dwPartitionCodeFlag, 388},
                          {"MRFlag", m_dwPartitionMRFlag, 389},
                          {"Max blocks", m_dwPartitionMaxblocks, 390}},
                         386, m_file, [&](uint32_t k) { StartCheck(k, 393); });
    SFValueGetPrivate("Version", &m_ECCVersion, 419, m_file);
    SFValueGetPrivate("Feature set", &m_Feature, 420, m_file);
}

void BBMgr_MTK_FDM45::Runs(uint32_t& first, uint32_t& end) const
{
    end = 2;
    while (end < kPartitions && end < m_Codepart_num && IsPartitionUsed(end) && m_dwPartitionCodeFlag[end] == 1)
        ++end;
    first = end;
    for (uint32_t i = 2; i < end; ++i) {
        if (m_dwPartitionMaxblocks[i]) {
            first = i;
            break;
        }
    }
}

void BBMgr_MTK_FDM45::SelectMore()
{
    if (!OwnLayout())
        return;
    // A run's blocks after its data up to the next partition have no place.
    uint32_t first = 0, end = 0;
    Runs(first, end);
    for (uint32_t j = first; j < end; ++j) {
        const uint64_t next = j + 1 < end ? Start(j + 1) : m_FS_Start;
        for (uint64_t b = uint64_t{Start(j)} + Size(j); b < next && b < m_dev_blocks; ++b)
            m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    }
}

bool BBMgr_MTK_FDM45::MapCode(int s, const MtkPatternRegions::Skipper& skip)
{
    if (!OwnLayout())
        return BBMgr_MTK::MapCode(s, skip);
    uint32_t first = 0, end = 0;
    Runs(first, end);
    const uint64_t skip_end = first == end ? m_FS_Start : Start(first);
    for (uint64_t l = 0; l < skip_end && l < m_dev_blocks; ++l)
        Place(s, l, skip.Skip(l));
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    const uint32_t* map = m_dwBlockMap[s];
    for (uint32_t j = first; j < end; ++j) {
        const uint32_t prev = j - 1;
        const uint32_t reserve = m_dwPartitionMaxblocks[prev];
        const uint64_t anchor = reserve ? Start(prev) : uint64_t{Start(prev)} + std::max<uint32_t>(Size(prev), 1) - 1;
        if (anchor >= m_dev_blocks || map[anchor] == kNoBlock) {
            FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(prev + 1), skt);
            return false;
        }
        uint64_t p = uint64_t{map[anchor]} + (reserve ? reserve : 1);
        for (uint64_t t = 0; t < Size(j); ++t) {
            p = skip.NextGood(p);
            Place(s, uint64_t{Start(j)} + t, p++);
        }
        // The next partition keeps its place: a reserved partition whose
        // blocks and bad blocks pass its reservation does not fit.
        const uint32_t own = m_dwPartitionMaxblocks[j];
        if (own && Size(j) && p > uint64_t{map[Start(j)]} + own) {
            FailSocket(s, "Not enough blocks in partition %d on DUT%d \n", static_cast<int>(j + 1), skt);
            return false;
        }
    }
    return true;
}

BBMgr_MTK::ListSet BBMgr_MTK_FDM45::ListSetPage(uint32_t page) const
{
    if (!OwnLayout())
        return BBMgr_MTK::ListSetPage(page);
    switch (page) {
    case 0: return ListSet::Header;
    case 1: return ListSet::Space;
    case 2: return ListSet::List;
    default: return ListSet::None;
    }
}

void BBMgr_MTK_FDM45::MakeListPage(int s)
{
    MtkListPages::ListLayout layout;
    layout.first = OwnLayout() ? 2 : 1;
    layout.bound = m_Codepart_num;
    layout.count = int64_t{m_Codepart_num} - layout.first;
    MtkListPages::List(m_PageBuf[s], *this, s, layout);
    Ecc(s);
}

void BBMgr_MTK_FDM45::MakeSpacePage(int s)
{
    MtkListPages::SpaceLayout layout;
    layout.first = 2;
    layout.bound = m_Codepart_num;
    layout.count = int64_t{m_Codepart_num} - 2;
    MtkListPages::Space(m_PageBuf[s], *this, s, layout);
    Ecc(s);
}

void BBMgr_MTK_FDM45::Ecc(int s)
{
    uint8_t* page = m_PageBuf[s];
    if (m_ECCVersion == 2)
        SetSpareAreaValues_Ver2(page, page + m_mainarea_sz_bytes, false);
    else
        SetSpareAreaValues(page, page + m_mainarea_sz_bytes, false, 0);
}

void BBMgr_MTK_FDM45::PatternEcc(int s, uint32_t v)
{
    uint8_t* page = m_PageBuf[s];
    if (m_ECCVersion == 2)
        SetSpareAreaValues_Ver2(page, page + m_mainarea_sz_bytes, true);
    else
        SetSpareAreaValues(page, page + m_mainarea_sz_bytes, true, static_cast<int>(v));
}
