#include "bbm/schemes/mediatek/MtkListPages.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/skip/ByteFields.h"

namespace MtkListPages {

namespace {

constexpr char kListHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr uint32_t kListHeaderBytes = sizeof kListHeader - 1;
static_assert(kListHeaderBytes == 31);

constexpr uint32_t kSpaceCountAt = 4, kSpaceRecordsAt = 8, kSpaceRecordBytes = 12, kSpaceRecords = 14;
constexpr uint32_t kSpaceSlotBytes = 16, kSpaceSlotBefore = 10, kSpaceZeros = 76, kSpaceSumAt = 268;
constexpr uint32_t kListRecords = 10, kListRecordBytes = 16, kListCountAt = 160;
constexpr uint32_t kInfoRecords = 8, kInfoRecordBytes = 64, kInfoXorAt = 24, kInfoEntriesAt = 50;
constexpr uint32_t kPatternValueAt[2] = {64, 320};

uint32_t Clamped(int64_t count) { return static_cast<uint32_t>(std::clamp<int64_t>(count, 0, 0xFFFFFFFF)); }

} // namespace

void ListHeader(uint8_t* page) { std::memcpy(page, kListHeader, kListHeaderBytes); }

void Space(uint8_t* page, const MtkPartitionList& parts, int s, const SpaceLayout& layout)
{
    PutLe32(page + kSpaceCountAt, Clamped(layout.count));
    uint32_t at = kSpaceRecordsAt;
    for (uint32_t k = 0; k < kSpaceRecords; ++k) {
        const uint32_t i = layout.first + k;
        if (k == kSpaceSlotBefore) {
            if (layout.slot)
                std::memcpy(page + at, layout.slot, kSpaceSlotBytes);
            else
                std::memset(page + at, 0xFF, kSpaceSlotBytes);
            at += kSpaceSlotBytes;
        }
        uint8_t* record = page + at;
        std::memset(record, 0, kSpaceRecordBytes);
        if (i < layout.bound && !(layout.zero_record && layout.zero_record(i))) {
            const uint64_t start = parts.PartStart(i);
            const uint32_t last = parts.PartListValue(s, start + parts.PartSize(i) - 1);
            const uint32_t reserve = parts.PartReserve(i);
            PutLe32(record, parts.PartListValue(s, start));
            PutLe32(record + 4, last);
            PutLe32(record + 8, reserve ? parts.PartListValue(s, start + reserve - 1) : last);
        }
        at += kSpaceRecordBytes;
    }
    std::memset(page + at, 0, kSpaceZeros);
    uint32_t sum = 0;
    for (uint32_t w = 0; w < kSpaceSumAt / 4; ++w)
        sum += GetLe32(page + 4 * w);
    PutLe32(page + kSpaceSumAt, sum);
}

void List(uint8_t* page, const MtkPartitionList& parts, int s, const ListLayout& layout)
{
    for (uint32_t k = 0; k < kListRecords; ++k) {
        const uint32_t i = layout.first + k;
        if (layout.kept_record && layout.kept_record(i))
            continue;
        uint8_t* record = page + kListRecordBytes * k;
        const bool listed = i < layout.bound;
        PutLe32(record + 8, listed && !(layout.first_zero && k == 0) ? parts.PartListValue(s, parts.PartStart(i)) : 0);
        if (const char* tag = parts.PartTag(i))
            std::memcpy(record + 12, tag, 4);
        if (listed && parts.PartInFirstRecord(i))
            PutLe32(page + 8, parts.PartListValue(s, parts.PartStart(i)));
    }
    if (layout.count_bytes == 2)
        PutLe16(page + kListCountAt, Clamped(layout.count) & 0xFFFF);
    else
        PutLe32(page + kListCountAt, Clamped(layout.count));
}

bool BlockList(uint8_t* page, const MtkPartitionList& parts, int s, uint32_t n, uint64_t per_page, uint32_t p)
{
    const uint64_t first = uint64_t{p} * per_page;
    const uint64_t size = parts.PartSize(n);
    if (first > size)
        return false;
    const uint64_t entries = std::min<uint64_t>(per_page, size - first);
    for (uint64_t k = 0; k < entries; ++k)
        PutLe32(page + 4 * k, parts.PartListValue(s, uint64_t{parts.PartStart(n)} + first + 1 + k));
    return true;
}

void InfoRecords(uint8_t* page, const uint32_t (&entries)[6], bool fold, uint32_t fold_value)
{
    for (uint32_t r = 0; r < kInfoRecords; ++r) {
        uint8_t* record = page + kInfoRecordBytes * r;
        if (fold)
            PutLe32(record + kInfoXorAt, GetLe32(record + kInfoXorAt) ^ fold_value);
        for (uint32_t j = 0; j < 6; ++j)
            PutLe16(record + kInfoEntriesAt + 2 * j, entries[j] & 0xFFFF);
    }
}

void PatternValue(uint8_t* page, uint32_t v)
{
    for (uint32_t at : kPatternValueAt)
        PutLe32(page + at, v);
}

} // namespace MtkListPages
