// "Mixed style Multiple Partition" (ID 203): two partitions with bad blocks
// skipped inside each. Image blocks 0 to 3 lie in physical blocks 0 to 7;
// the file-system partition, image blocks 4 on, starts at physical block 8
// and runs to the device's end. Only the image blocks of the two partitions
// are selected in the host's job list.
#include <algorithm>

#include "bbm/BBMgr_Skip.h"
#include "frame/LM_Phapi.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "include/Kernel.h"

class BBMgr_PhoenixSkipType : public BBMgr_Skip {
public:
    BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_PhoenixSkipType() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_PhoenixSkipType>(params);
    }

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

private:
    static constexpr int kParts = 2;
    // Image blocks of the boot partition, and the blocks that hold them.
    static constexpr uint32_t kBootImageBlocks = 4;
    static constexpr uint32_t kFileSystemStart = 8;
    // Below this many spare blocks after the file system, the spare blocks
    // are the partition's bad-block allowance.
    static constexpr uint32_t kSpareBlocksLimit = 20;

    // False when the host refused the socket's report.
    bool MapPartition(int s, int part);

    uint32_t m_dwPartStart[kParts] = {};
    uint32_t m_dwPartEnd[kParts] = {};    // inclusive
    uint32_t m_dwPartLength[kParts] = {}; // image blocks
    uint32_t m_dwPartMaxBad[kParts] = {};
    uint32_t m_dwPartBadCount[kMaxSockets][kParts] = {};
    uint32_t* m_dwBlockMap[kMaxSockets] = {}; // logical -> physical, 0xFFFFFFFF unmapped
};

BB_SCHEME_REGISTER("Mixed style Multiple Partition", 203, "..\\BBMgr_PhoenixSkipType",
                   BBMgr_PhoenixSkipType::Construct);

namespace {
constexpr uint32_t kUnmapped = 0xFFFFFFFFu;
}

BBMgr_PhoenixSkipType::BBMgr_PhoenixSkipType(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS)
{
    kern::dbg_printf("BBMgr_PhoenixSkipType: construct\n");
}

BBMgr_PhoenixSkipType::~BBMgr_PhoenixSkipType()
{
    kern::dbg_printf("BBMgr_PhoenixSkipType: dtor\n");
    SocketBlockMaps::Release(*this, m_dwBlockMap);
}

void BBMgr_PhoenixSkipType::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;

    m_dwPartStart[0] = 0;
    m_dwPartEnd[0] = kFileSystemStart - 1;
    m_dwPartLength[0] = kBootImageBlocks;
    m_dwPartMaxBad[0] = kFileSystemStart - kBootImageBlocks;
    m_dwPartStart[1] = kFileSystemStart;
    m_dwPartEnd[1] = m_dev_blocks - 1;
    m_dwPartLength[1] = m_dev_blocks - m_blk_bad_max - kFileSystemStart;
    m_dwPartMaxBad[1] = m_blk_bad_max;
    api->SFValueGet("Phoenix FileSystem Partition Length", &m_dwPartLength[1]);

    const uint32_t length = m_dwPartLength[1];
    const uint32_t spare = m_dwPartEnd[1] - m_dwPartStart[1] - length + 1;
    if (spare < kSpareBlocksLimit)
        m_dwPartMaxBad[1] = spare;
    // The file system with all the bad blocks it may meet must fit the
    // device: else its last blocks would be placed past the device's end.
    const int64_t blocks = int64_t{m_dwPartEnd[1]} - m_dwPartStart[1] + 1;
    if (int64_t{length} + m_dwPartMaxBad[1] > blocks) {
        RaiseF(553, __LINE__, _BBFileName,
               "Phoenix FileSystem Partition Length %u and %u bad blocks exceed the %lld blocks from block %u",
               length, m_dwPartMaxBad[1], static_cast<long long>(blocks), m_dwPartStart[1]);
        return;
    }

    // Image blocks 0 to length + 3 take part: 4 of the boot partition, then
    // the file system's.
    const uint32_t image_end = m_dwPartStart[1] + length - kBootImageBlocks; // first block left out
    for (uint32_t b = 0; b < image_end; ++b)
        api->SectorSelSet(1, b, 1);
    for (uint32_t b = image_end; b <= m_dwPartEnd[1]; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);

    SocketBlockMaps::Allocate(*this, m_dwBlockMap, _BBFileName);
    for (uint32_t* map : m_dwBlockMap)
        std::fill_n(map, m_dev_blocks, kUnmapped);

    if (m_dev_word_size == 2)
        api->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. Only support "
                        "remapping function under 16bit mode.\n");
}

void BBMgr_PhoenixSkipType::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = m_dwBlockMap[s][blk];
}

uint32_t BBMgr_PhoenixSkipType::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }

uint32_t BBMgr_PhoenixSkipType::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_PhoenixSkipType::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        std::fill_n(m_dwBlockMap[s], m_dev_blocks, kUnmapped);
        // The boot partition's logical 4 to 7 are overwritten by the file
        // system's first blocks.
        for (int part = 0; part < kParts; ++part)
            if (!MapPartition(s, part))
                refused = true;
    }
    // A report the host refuses stops the job, as for every rejection: the
    // socket's partition data would otherwise run into the next partition.
    return refused;
}

// Counts the socket's bad blocks in the partition, reports the socket when
// there are more than the partition allows, and maps its logical blocks onto
// the partition's good blocks in order. Relies on the list being ascending,
// as the engine reports bad blocks in block order.
bool BBMgr_PhoenixSkipType::MapPartition(int s, int part)
{
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = m_bad_blk_listed[s];
    const uint32_t first = m_dwPartStart[part];
    const uint32_t last = m_dwPartEnd[part];

    uint32_t count = 0;
    for (uint32_t l = 0; l < n; ++l)
        if (first <= list[l].dwBlkNum && list[l].dwBlkNum <= last)
            ++count;
    m_dwPartBadCount[s][part] = count;
    bool accepted = true;
    if (count > m_dwPartMaxBad[part]) {
        PostF("Not enough blocks in partition %d on skt %d \n", part, static_cast<int>(SocketNumChange(s + 1)));
        // The socket is failed; mapping goes on whatever the host answers.
        accepted =
            m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), 0, 1) != 0;
    }

    if (last >= m_dev_blocks) {
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: endPart < m_dev_blocks");
        return accepted;
    }
    const int64_t logical_first = int64_t{first} - (part == 0 ? 0 : kBootImageBlocks);
    if (logical_first < 0) {
        ExcErrorMsg(32, __LINE__, _BBFileName, "assert failed: logBlock >= 0");
        return accepted;
    }
    uint32_t* map = m_dwBlockMap[s];
    uint64_t j = first;
    uint32_t l = 0;
    while (l < n && list[l].dwBlkNum < first)
        ++l;
    for (uint64_t k = static_cast<uint64_t>(logical_first); k <= last; ++k, ++j) {
        while (l < n && list[l].dwBlkNum == j) {
            ++j;
            ++l;
        }
        // Past the device (the blocks behind the file system, out of the
        // job) a logical block has no physical block.
        map[k] = j < m_dev_blocks ? static_cast<uint32_t>(j) : kUnmapped;
    }
    return accepted;
}
