#include "bbm/schemes/partition/SpecialMarkList.h"

#include <algorithm>

namespace SpecialMarkList {

namespace {

constexpr const char* kWidthMessage = "device data width specified niether 16 nor 8!?";

bool WidthKnown(const BadBlockMgr& scheme) { return scheme.m_dev_word_size == 1 || scheme.m_dev_word_size == 2; }

} // namespace

uint16_t* TryAlloc(BadBlockMgr& scheme, uint32_t entries)
{
    void* memory = scheme.m_flash_prog_api_p->MemAlloc(entries * 2u);
    if (memory == nullptr)
        return nullptr;
    auto* list = static_cast<uint16_t*>(memory);
    std::fill_n(list, entries, uint16_t{0});
    return list;
}

uint16_t* Alloc(BadBlockMgr& scheme, uint32_t entries, const char* file)
{
    uint16_t* list = TryAlloc(scheme, entries);
    if (list == nullptr)
        scheme.m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file,
                                                  "Not enough host memory for the special bad block mark list");
    return list;
}

void Free(BadBlockMgr& scheme, uint16_t* list)
{
    if (list)
        scheme.m_flash_prog_api_p->MemFree(list);
}

uint16_t* QmpBuild(BadBlockMgr& scheme, uint32_t entries, const char* file, const QmpRule& rule)
{
    FlashProgAPI* host = scheme.m_flash_prog_api_p;
    // At least the end code, even without a spare area.
    const uint32_t count = std::max<uint32_t>(entries, 1);
    const uint32_t end = count - 1;
    uint16_t* list = Alloc(scheme, count, file);
    if (list == nullptr)
        return nullptr;
    list[end] = 15;

    uint32_t valid = 0;
    uint32_t offset = 0;
    uint32_t masks = 0;
    host->SFValueGet("Special BB Mark Valid", &valid);
    host->SFValueGet("Bad Block Marker Offset", &offset);
    host->SFValueGet("Bad Block Mark Masks", &masks);

    if (!WidthKnown(scheme)) {
        Free(scheme, list);
        host->ExceptionThrow(553, __LINE__, file, rule.width_message);
        return nullptr;
    }
    // The offset indexes the list: on or past the end code it would end the
    // list early or write outside it.
    if (valid && offset >= end) {
        Free(scheme, list);
        scheme.RaiseF(553, __LINE__, file,
                      "Bad Block Marker Offset %u is not below %u, the end of the special bad block mark list", offset,
                      end);
        return nullptr;
    }
    // Fixed positions beyond a short list are left out; the end code stays.
    auto set = [&](uint32_t i, uint16_t code) {
        if (i < end)
            list[i] = code;
    };
    if (scheme.m_dev_word_size == 1) {
        const bool small_page = scheme.m_mainarea_sz_words == 512;
        if (!(small_page && rule.small_page_mark_only))
            set(0, 3);
        if (small_page)
            set(5, 3);
        if (valid)
            set(offset, 3);
    } else {
        const bool small_page = scheme.m_mainarea_sz_words == 256;
        set(0, 1);
        if (small_page)
            set(5, 1);
        if (valid) {
            set(offset, 1);
            const uint16_t code = masks == 1 ? 3 : masks == 2 ? 5 : 1;
            if (code != 1) {
                set(0, code);
                set(offset, code);
                if (small_page)
                    set(5, code);
            }
        }
    }
    return list;
}

uint16_t* MarkPositionBuild(BadBlockMgr& scheme, const char* file)
{
    constexpr uint32_t kEntries = 64;
    constexpr uint32_t kEnd = kEntries - 1;
    FlashProgAPI* host = scheme.m_flash_prog_api_p;
    uint16_t* list = Alloc(scheme, kEntries, file);
    if (list == nullptr)
        return nullptr;
    list[kEnd] = 15;

    const uint32_t first = scheme.m_mainarea_sz_words == 512 && scheme.m_dev_word_size == 1 ? 5 : 0;
    uint32_t position = first;
    host->SFValueGet("BB Mark position", &position);

    if (!WidthKnown(scheme)) {
        Free(scheme, list);
        host->ExceptionThrow(553, __LINE__, file, kWidthMessage);
        return nullptr;
    }
    // The position is a spare-area byte; on a 16-bit bus its entry is the
    // word that holds it. Either way the entry must lie before the end code.
    const uint32_t bytes_per_entry = scheme.m_dev_word_size;
    const uint32_t limit = kEnd * bytes_per_entry;
    if (position >= limit) {
        Free(scheme, list);
        scheme.RaiseF(553, __LINE__, file,
                      "BB Mark position %u is not below %u, the end of the special bad block mark list", position,
                      limit);
        return nullptr;
    }
    const uint16_t code = scheme.m_dev_word_size == 1 ? 3 : 1;
    list[first] = code;
    list[position / bytes_per_entry] = code;
    return list;
}

} // namespace SpecialMarkList
