// "MTK_MTD_MP" (unique ID 213; the name 214 registers too): up to 32
// partitions, given in bytes by "Partition %d Physical Start" and "Partition
// %d Data Size" (numbered from 0). In the image the partitions' data blocks
// follow each other without gaps; on the device each partition starts at its
// own physical block, and every logical block is skipped past the socket's
// bad blocks counted from block 0, so bad blocks below a partition move it
// too. Image blocks of no partition are left out of programming.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/PartitionTable.h"
#include "include/Kernel.h"

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    static constexpr uint32_t kPartitions = 32;

    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_MTK_MTD_MP() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_MTD_MP>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    bool IsPartitionUsed(uint32_t index) const { return PartitionTable::IsUsed(m_PhyStartBlk[index]); }

    // ---- Members added, in this order ----
    uint32_t m_PhyStartBlk[kPartitions] = {};  // physical start block; all ones: not used
    uint32_t m_DataStartBlk[kPartitions] = {}; // first image block of the partition's data
    uint32_t m_DataBlocks[kPartitions] = {};   // image blocks of the partition

private:
    // The used partition whose data holds image block blk; kPartitions when none.
    uint32_t PartitionOf(uint64_t blk) const;
    void OverlapCheck();
};

BB_SCHEME_REGISTER("MTK_MTD_MP", 213, "..\\BBMgr_MTK_MTD_MP", BBMgr_MTK_MTD_MP::Construct);

namespace {
constexpr unsigned short kLineUnplaced = 253;
constexpr unsigned short kLineBeyondDevice = 268;
} // namespace

BBMgr_MTK_MTD_MP::~BBMgr_MTK_MTD_MP() { kern::dbg_printf("BBMgr_MTK_MTD_MP: dtor\n"); }

uint32_t BBMgr_MTK_MTD_MP::NumBlocksProgGet() { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }

uint32_t BBMgr_MTK_MTD_MP::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    // The features count main-area bytes; both are taken in whole blocks,
    // rounded down.
    const uint64_t block_bytes = uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk;
    if (block_bytes == 0) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "Block without main-area bytes");
        return;
    }
    uint32_t start_bytes[kPartitions];
    uint32_t size_bytes[kPartitions];
    for (uint32_t i = 0; i < kPartitions; ++i) {
        start_bytes[i] = PartitionTable::kUnused;
        size_bytes[i] = 0;
    }
    PartitionTable::ReadOptional(
        *this, nullptr, 0, kPartitions, {{"Physical Start", start_bytes}, {"Data Size", size_bytes}}, __LINE__,
        _BBFileName, [&](uint32_t i) {
            m_PhyStartBlk[i] = PartitionTable::IsUsed(start_bytes[i])
                                   ? static_cast<uint32_t>(start_bytes[i] / block_bytes)
                                   : PartitionTable::kUnused;
            m_DataBlocks[i] = static_cast<uint32_t>(size_bytes[i] / block_bytes);
            m_DataStartBlk[i] = i == 0 ? 0 : m_DataStartBlk[i - 1] + m_DataBlocks[i - 1];
            if (!IsPartitionUsed(i))
                return;
            PostF("Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n", static_cast<int>(i),
                  static_cast<int>(m_PhyStartBlk[i]), static_cast<int>(m_DataStartBlk[i]),
                  static_cast<int>(m_DataBlocks[i]));
            // The next partition's data follow the whole blocks: a tail
            // shorter than a block is not programmed.
            if (const uint64_t tail = size_bytes[i] % block_bytes)
                PostF("Partition #%d: Data Size is not a multiple of the block size, its last %u bytes are not "
                      "programmed\n",
                      static_cast<int>(i), static_cast<unsigned>(tail));
        });
    OverlapCheck();

    const uint32_t blocks = NumBlocksProgGet();
    for (uint32_t r = 0; r < blocks; ++r)
        if (api->SectorSelGet(1, r) && PartitionOf(r) == kPartitions)
            api->SectorSelSet(1, r, 0);
    api->SectorSelCommit(0, 0, 0);

    api->EvtLogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    api->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::OverlapCheck()
{
    // Before skipping, two used partitions must not share a block: their
    // image blocks would land on one physical block.
    for (uint32_t i = 0; i < kPartitions; ++i) {
        if (!IsPartitionUsed(i) || m_DataBlocks[i] == 0)
            continue;
        const uint64_t lo = m_PhyStartBlk[i], hi = lo + m_DataBlocks[i];
        for (uint32_t k = i + 1; k < kPartitions; ++k) {
            if (!IsPartitionUsed(k) || m_DataBlocks[k] == 0)
                continue;
            const uint64_t lo_k = m_PhyStartBlk[k], hi_k = lo_k + m_DataBlocks[k];
            if (lo < hi_k && lo_k < hi) {
                RaiseF(553, __LINE__, _BBFileName, "Partition %u overlaps Partition %u on the device.", k, i);
                return;
            }
        }
    }
}

uint32_t BBMgr_MTK_MTD_MP::PartitionOf(uint64_t blk) const
{
    for (uint32_t i = 0; i < kPartitions; ++i)
        if (IsPartitionUsed(i) && m_DataStartBlk[i] <= blk && blk < uint64_t{m_DataStartBlk[i]} + m_DataBlocks[i])
            return i;
    return kPartitions;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    const uint32_t i = PartitionOf(blk);
    if (i == kPartitions) {
        m_flash_prog_api_p->ExceptionThrow(40, kLineUnplaced, _BBFileName, nullptr);
        return;
    }
    BlockNumTranslate_Skip(uint64_t{m_PhyStartBlk[i]} + blk - m_DataStartBlk[i], phys, 0);
    for (int s = 0; s < kMaxSockets; ++s) {
        if (phys[s] >= m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(40, kLineBeyondDevice, _BBFileName, nullptr);
            return;
        }
    }
}
