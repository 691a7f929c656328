#include "bbm/schemes/partition/SocketChecks.h"

#include <cstdarg>
#include <cstdio>

namespace SocketChecks {

namespace {

bool PostAndReport(const BadBlockMgr& scheme, int s, uint32_t address, uint32_t data, const char* format,
                   va_list args)
{
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    FlashProgAPI* api = scheme.m_flash_prog_api_p;
    api->EvtLogPost(line);
    return api->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(1u << s), address, data) == 0;
}

} // namespace

bool Reject(const BadBlockMgr& scheme, int s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool refused = PostAndReport(scheme, s, 0, 1, format, args);
    va_end(args);
    return refused;
}

bool RejectReporting(const BadBlockMgr& scheme, int s, uint32_t address, uint32_t data, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool refused = PostAndReport(scheme, s, address, data, format, args);
    va_end(args);
    return refused;
}

bool TooManyListed(const BadBlockMgr& scheme, int s, bool& declined)
{
    const uint32_t n = scheme.m_bad_blk_listed[s];
    if (n <= scheme.m_blk_bad_max)
        return false;
    declined |= Reject(scheme, s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n),
                       static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)), static_cast<int>(scheme.m_blk_bad_max));
    return true;
}

bool FailedByDefaults(const BadBlockMgr& scheme, int s)
{
    if (scheme.m_bad_blk_found[s] > scheme.m_blk_bad_max)
        return true;
    const BadBlockMgr::BadBlkTable* list = scheme.m_bad_blk_list_p[s];
    if (list == nullptr)
        return false;
    const uint64_t good_start = scheme.m_needed_good_blk_start;
    const uint64_t good_end = good_start + scheme.m_needed_good_blk_size;
    for (uint32_t k = 0; k < scheme.m_bad_blk_listed[s]; ++k) {
        const uint32_t b = list[k].dwBlkNum;
        if (b == 0 || (good_start <= b && b < good_end))
            return true;
    }
    return false;
}

uint32_t ListedIn(const BadBlockMgr& scheme, int s, uint64_t lo, uint64_t hi)
{
    const BadBlockMgr::BadBlkTable* list = scheme.m_bad_blk_list_p[s];
    if (list == nullptr)
        return 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < scheme.m_bad_blk_listed[s]; ++k)
        if (lo <= list[k].dwBlkNum && list[k].dwBlkNum <= hi)
            ++count;
    return count;
}

uint32_t HighestGood(const BadBlockMgr& scheme, int s, uint32_t* out, uint32_t count)
{
    uint32_t found = 0;
    for (uint32_t b = scheme.m_dev_blocks; b-- > 0 && found < count;)
        if (ListedIn(scheme, s, b, b) == 0)
            out[found++] = b;
    for (uint32_t k = found; k < count; ++k)
        out[k] = 0xFFFFFFFFu;
    return found;
}

} // namespace SocketChecks
