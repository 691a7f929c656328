// "BroadCom XOR Remapping" (unique ID 86): the QMP partitions, mapped in the
// address space of a target that sees the device's byte addresses XORed
// with 0x1FC00000 and shifted by a start offset. With B the main-area bytes
// of a block and D = B * m_dev_blocks, the offset is 0x18000000 up to
// 128 MiB, 0x10000000 up to 256 MiB, else 0, and
//   physical block p -> position ((B p) XOR 0x1FC00000) - offset, over B;
//   position q -> physical block ((B q) + offset) XOR 0x1FC00000, over B.
// Each socket's bad blocks are taken as positions, the partitions (Start and
// End are positions) skip them there, and each position taken is mapped
// back to its physical block. On this device p = q XOR 0x7E0.
//
// A geometry whose translations do not map the device's blocks one to one
// onto themselves, and a partition starting at or above 0x20000000 / B, are
// refused at Initialize. No page-size check and no special mark.
#include <algorithm>

#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_BH200_Broadcom : public QmpPartitionEngine<16>, private PartitionMap::BlockSpace {
public:
    BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_BH200_Broadcom() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_BH200_Broadcom>(params); }

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    uint16_t* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

    // ---- Members after the QMP block ----
    uint32_t* m_dwXorBadBlks_p[4] = {}; // host memory: each socket's bad blocks as positions, ascending
    uint32_t m_dwXorBadCount[4] = {};
    uint32_t m_dwStartOffset = 0;

protected:
    void SpecialBBmarkBuild() override {}
    PartitionMap::Table MapTable() override;

private:
    static constexpr uint64_t kXor = 0x1FC00000u;
    static constexpr uint64_t kWindow = 0x20000000u;

    uint64_t BlockBytes() const { return uint64_t{m_mainarea_sz_words} * m_dev_word_size * m_pages_per_blk; }
    uint32_t StartOffset() const;
    // The translations, in 64 bits; past the device: m_dev_blocks or more.
    uint64_t PositionOf(uint64_t physical) const;
    uint64_t PhysicalOf(uint64_t position) const;
    // Raises 553 and answers false for a geometry the translations do not fit.
    bool TranslationCheck();

    const uint32_t* BadPositions(int s, uint32_t& count) const override;
    uint32_t Physical(uint32_t position) const override;
};

BB_SCHEME_REGISTER("BroadCom XOR Remapping", 86, "..\\BBMgr_BH200_Broadcom", BBMgr_BH200_Broadcom::Construct);

namespace {
const BBMgr_BH200_Broadcom::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_BH200_Broadcom::BBMgr_BH200_Broadcom(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom()
{
    kern::dbg_printf("BBMgr_BH200_Broadcom: dtor\n");
    for (uint32_t*& list : m_dwXorBadBlks_p) {
        if (list)
            m_flash_prog_api_p->MemFree(list);
        list = nullptr;
    }
}

uint32_t BBMgr_BH200_Broadcom::StartOffset() const
{
    const uint64_t device_bytes = BlockBytes() * m_dev_blocks;
    if (device_bytes <= 0x8000000u)
        return 0x18000000u;
    if (device_bytes <= 0x10000000u)
        return 0x10000000u;
    return 0;
}

uint64_t BBMgr_BH200_Broadcom::PositionOf(uint64_t physical) const
{
    const uint64_t b = BlockBytes();
    const uint64_t address = (b * physical) ^ kXor;
    return address >= m_dwStartOffset ? (address - m_dwStartOffset) / b : ~uint64_t{0};
}

uint64_t BBMgr_BH200_Broadcom::PhysicalOf(uint64_t position) const
{
    const uint64_t b = BlockBytes();
    return ((b * position + m_dwStartOffset) ^ kXor) / b;
}

// Both translations in 32-bit addresses, each a block of the device onto a
// block of the device, the one undoing the other.
bool BBMgr_BH200_Broadcom::TranslationCheck()
{
    const uint64_t b = BlockBytes();
    bool sound = b > 0 && b * m_dev_blocks + m_dwStartOffset <= 0x100000000ull;
    for (uint64_t p = 0; sound && p < m_dev_blocks; ++p) {
        const uint64_t q = PositionOf(p);
        sound = q < m_dev_blocks && PhysicalOf(q) == p;
    }
    if (!sound)
        RaiseF(553, __LINE__, _BBFileName,
               "Blocks of %llu bytes on %u blocks do not map one to one through the XOR remapping",
               static_cast<unsigned long long>(b), m_dev_blocks);
    return sound;
}

void BBMgr_BH200_Broadcom::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionTableRead();
    m_dwStartOffset = StartOffset();
    kern::dbg_printf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
                     m_dwStartOffset);
    if (!TranslationCheck())
        return;
    // Positions at or past the window have no translation.
    const uint64_t window_blocks = kWindow / BlockBytes();
    for (uint32_t k = 0; k < kPartitions; ++k) {
        if (IsPartitionUsed(k) && m_dwPartStart[k] >= window_blocks) {
            RaiseF(553, __LINE__, _BBFileName, "QMP Partition %u starts at %u, past the %llu blocks of the window",
                   k + 1, m_dwPartStart[k], static_cast<unsigned long long>(window_blocks));
            return;
        }
    }
    DeselectOutsideData();
    BlockMapsAllocate();
    for (uint32_t*& list : m_dwXorBadBlks_p) {
        const uint64_t bytes = uint64_t{m_blk_bad_max} * 4;
        if (list == nullptr && bytes > 0 && bytes <= 0xFFFFFFFFu)
            list = static_cast<uint32_t*>(m_flash_prog_api_p->MemAlloc(static_cast<uint32_t>(bytes)));
        if (list == nullptr && bytes > 0) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for m_dwXorBadBlks_p");
            return;
        }
    }
}

bool BBMgr_BH200_Broadcom::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (const uint32_t offset = StartOffset())
        m_dwStartOffset = offset;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        uint32_t* positions = m_dwXorBadBlks_p[s];
        m_dwXorBadCount[s] = 0;
        if (list == nullptr || positions == nullptr)
            continue;
        const uint32_t n = std::min(m_bad_blk_listed[s], m_blk_bad_max);
        for (uint32_t k = 0; k < n; ++k)
            positions[k] = static_cast<uint32_t>(PositionOf(list[k].dwBlkNum));
        std::sort(positions, positions + n);
        m_dwXorBadCount[s] = n;
    }
    return MapBlocks();
}

PartitionMap::Table BBMgr_BH200_Broadcom::MapTable()
{
    PartitionMap::Table t = QmpPartitionEngine::MapTable();
    t.space = this;
    return t;
}

const uint32_t* BBMgr_BH200_Broadcom::BadPositions(int s, uint32_t& count) const
{
    count = m_dwXorBadCount[s];
    return m_dwXorBadBlks_p[s];
}

uint32_t BBMgr_BH200_Broadcom::Physical(uint32_t position) const
{
    return static_cast<uint32_t>(PhysicalOf(position));
}
