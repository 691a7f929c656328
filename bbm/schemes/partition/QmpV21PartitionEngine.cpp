#include "bbm/schemes/partition/QmpV21PartitionEngine.h"

#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "bbm/schemes/partition/PartitionTable.h"
#include "bbm/schemes/partition/SpecialMarkList.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "frame/LM_Phapi.h"

QmpV21PartitionEngine::QmpV21PartitionEngine(BB_SCHEME_CTOR_PARAMS, const Style& style)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS), m_style_p(&style)
{
}

QmpV21PartitionEngine::~QmpV21PartitionEngine()
{
    ArraysFree();
    SocketBlockMaps::Release(*this, m_dwBlockMap);
    SpecialMarkList::Free(*this, m_SpecialBBmark_p);
    m_SpecialBBmark_p = nullptr;
}

void QmpV21PartitionEngine::Initialize()
{
    BadBlockMgr::Initialize();
    CountsRead();
    ArraysAllocate();
    OffsetApply();
    PartitionTableRead();
    DeselectOutsideData();
    PartitionMap::Allocate(*this, m_dwBlockMap, m_style_p->file);
    // Built once: a later initialisation keeps the list and reads no mark
    // feature again.
    if (m_SpecialBBmark_p == nullptr)
        m_SpecialBBmark_p = SpecialMarkList::MarkPositionBuild(*this, m_style_p->file);
}

void QmpV21PartitionEngine::CountsRead()
{
    const char* file = m_style_p->file;
    uint32_t count = 0;
    if (!SFValueGetPrivate("QMP Max Partitions", &count, __LINE__, file))
        return;
    if (m_style_p->multi_format)
        PostF("m_num_partitions = %d\n", static_cast<int>(count));
    if (count == 0) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file, "Image Error: Number of Partitions set to 0.");
        return;
    }
    // Every array is sized by the count, so it must be one the device can
    // hold rather than whatever the host sends.
    PartitionTable::CapacityCheck(*this, count, m_dev_blocks, __LINE__, file);
    m_num_partitions = count;
    uint32_t offset = 0;
    if (!SFValueGetPrivate("QMP Data Offset", &offset, __LINE__, file))
        return;
    if (m_style_p->multi_format)
        PostF("m_data_offset = %d\n", static_cast<int>(offset));
    m_data_offset = offset;
}

void QmpV21PartitionEngine::ArraysFree()
{
    for (uint32_t** array : {&m_dwPartStart_p, &m_dwPartEnd_p, &m_dwPartLength_p, &m_dwPartSize_p,
                             &m_dwPartAttribute_p, &m_dwPartBadBlks_p[0], &m_dwPartBadBlks_p[1], &m_dwPartBadBlks_p[2],
                             &m_dwPartBadBlks_p[3]}) {
        delete[] *array;
        *array = nullptr;
    }
}

// A later initialisation may read another count: the arrays are made anew.
void QmpV21PartitionEngine::ArraysAllocate()
{
    ArraysFree();
    const uint32_t n = m_num_partitions;
    bool allocated = true;
    auto make = [&](uint32_t*& array) {
        array = new (std::nothrow) uint32_t[n]();
        allocated = allocated && array != nullptr;
    };
    make(m_dwPartStart_p);
    make(m_dwPartEnd_p);
    make(m_dwPartLength_p);
    make(m_dwPartSize_p);
    for (uint32_t*& counts : m_dwPartBadBlks_p)
        make(counts);
    if (m_style_p->attribute_limit)
        make(m_dwPartAttribute_p);
    if (!allocated) {
        // None or all: the maps are never built over a partial set.
        ArraysFree();
        RaiseF(553, __LINE__, m_style_p->file, "Not enough memory for %u partitions", n);
    }
}

// The device data begin D whole blocks into the image; the image blocks
// below them leave the job.
void QmpV21PartitionEngine::OffsetApply()
{
    const char* file = m_style_p->file;
    const uint64_t block_words = uint64_t{m_pages_per_blk} * (uint64_t{m_mainarea_sz_words} + m_spare_sz_words);
    if (block_words == 0 || m_data_offset % block_words != 0) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file,
                                           "This algorithm only supports data beginning at a block offset.");
        return;
    }
    uint64_t blocks = m_data_offset / block_words;
    if (m_style_p->multi_format) {
        // The first block of the offset is part of the format: no offset
        // at all would leave the data a block before the image's start.
        if (blocks == 0) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file,
                                               "QMP Data Offset must be at least one block for this format.");
            return;
        }
        --blocks;
    }
    m_data_offset_blks = static_cast<uint32_t>(blocks);
    const uint64_t below = std::min<uint64_t>(blocks, m_dev_blocks);
    for (uint64_t b = 0; b < below; ++b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 0);
}

void QmpV21PartitionEngine::PartitionTableRead()
{
    const char* file = m_style_p->file;
    const uint32_t n = m_num_partitions;
    std::span<uint32_t> start(m_dwPartStart_p, n), end(m_dwPartEnd_p, n), length(m_dwPartLength_p, n);
    auto after_each = [&](uint32_t i) {
        if (m_style_p->multi_format) {
            length[i] &= 0x7FFFFFFFu;
            PostF("QMP Partition %d Length = 0x%x\n", static_cast<int>(i), length[i]);
        }
        m_dwPartSize_p[i] = end[i] - start[i] + 1;
        PartitionTable::EndCheck(*this, end[i], __LINE__, file);
    };
    if (m_style_p->attribute_limit)
        PartitionTable::Read(*this, "QMP", 0, n,
                             {{"Start", start},
                              {"End", end},
                              {"Length", length},
                              {"Attribute", std::span<uint32_t>(m_dwPartAttribute_p, n)}},
                             __LINE__, file, after_each);
    else
        PartitionTable::Read(*this, "QMP", 0, n, {{"Start", start}, {"End", end}, {"Length", length}}, __LINE__,
                             file, after_each);

    // Image blocks past the device are no logical blocks: data there would
    // silently never be programmed.
    for (uint32_t i = 0; i < n; ++i) {
        if (IsPartitionUsed(i) && length[i] != 0 &&
            uint64_t{start[i]} + m_data_offset_blks + length[i] > m_dev_blocks) {
            RaiseF(553, __LINE__, file, "The data of QMP Partition %u runs past the device end.", i);
            return;
        }
    }
    // No two used partitions may share a block: the bad blocks of one would
    // push its last data onto blocks that hold the other's, and both would
    // be programmed there. A partition that ends before it starts holds no
    // block.
    auto holds_blocks = [&](uint32_t i) { return IsPartitionUsed(i) && start[i] <= end[i]; };
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < i && holds_blocks(i); ++k) {
            if (holds_blocks(k) && start[i] <= end[k] && start[k] <= end[i]) {
                RaiseF(553, __LINE__, file, "QMP Partition %u overlaps QMP Partition %u.", i, k);
                return;
            }
        }
    }
}

// A block keeps the host's selection only when it lies at or above the
// offset and inside the data of some partition, used or not (an unused
// Start enters as -1), all compared as signed numbers.
void QmpV21PartitionEngine::DeselectOutsideData()
{
    const int64_t dev = m_dev_blocks;
    const int64_t offset = m_data_offset_blks;
    std::vector<uint8_t> keep(static_cast<size_t>(dev), 0);
    for (uint32_t i = 0; i < m_num_partitions; ++i) {
        const int64_t lo = std::max<int64_t>(int64_t{static_cast<int32_t>(m_dwPartStart_p[i])} + offset, offset);
        const int64_t hi = std::min<int64_t>(int64_t{static_cast<int32_t>(m_dwPartStart_p[i])} +
                                                 static_cast<int32_t>(m_dwPartLength_p[i]) + offset - 1,
                                             dev - 1);
        for (int64_t b = std::max<int64_t>(lo, 0); b <= hi; ++b)
            keep[static_cast<size_t>(b)] = 1;
    }
    for (int64_t b = 0; b < dev; ++b)
        if (!keep[static_cast<size_t>(b)])
            m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 0);
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

void QmpV21PartitionEngine::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    PartitionMap::Translate(*this, m_dwBlockMap, blk, phys, m_style_p->file);
}

uint32_t QmpV21PartitionEngine::NumBlocksProgGet() { return m_dev_blocks; }

bool QmpV21PartitionEngine::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return MapBlocks();
}

bool QmpV21PartitionEngine::MapBlocks()
{
    if (m_dwPartStart_p == nullptr) {
        ExcErrorMsg(32, __LINE__, m_style_p->file, "assert failed: m_dwPartStart_p!=NULL");
        return false;
    }
    PartitionMap::Table t;
    t.count = m_num_partitions;
    t.start = m_dwPartStart_p;
    t.end = m_dwPartEnd_p;
    t.length = m_dwPartLength_p;
    t.size = m_dwPartSize_p;
    t.max_bad = m_dwPartAttribute_p;
    t.data_offset = m_data_offset_blks;
    t.signed_reserve = true;
    return PartitionMap::Build(*this, m_dwBlockMap, m_dwPartBadBlks_p, t, {m_style_p->file, m_style_p->socket_label});
}

bool QmpV21PartitionEngine::IsPartitionUsed(unsigned long i)
{
    return m_dwPartStart_p != nullptr && i < m_num_partitions && PartitionTable::IsUsed(m_dwPartStart_p[i]);
}

int QmpV21PartitionEngine::HasSpecialBBmark() { return 1; }

uint16_t* QmpV21PartitionEngine::GetSpecialBBmark() { return m_SpecialBBmark_p; }
