// The scheme registry: every scheme source file registers its query function
// in static initialisation; the engine builds the scheme whose unique ID the
// host's special feature names.
//
// Files are linked in whatever order the build gives, so the registry places
// each entry by the position of its unique ID in the fixed listing order
// below. That order is both the listing order and the search order.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {

const char* const kFile = "..\\BadBlockMgr";

// Unique IDs of every scheme, in listing order.
constexpr uint32_t kListingOrder[] = {
    0, 1, 53, 72, 11, 33, 28, 39, 51, 60, 16, 21,
    54, 65, 66, 6, 26, 9, 88, 84, 93, 94, 116, 114,
    115, 98, 95, 107, 108, 112, 120, 111, 76, 105, 99, 127,
    129, 134, 23, 56, 138, 176, 186, 140, 141, 142, 149, 150,
    43, 152, 136, 153, 139, 156, 157, 160, 77, 166, 173, 174,
    146, 181, 86, 177, 197, 184, 183, 190, 192, 201, 206, 203,
    208, 209, 172, 178, 148, 210, 212, 213, 214, 215, 217, 169,
    220, 219, 182, 222, 221, 225, 227, 230, 233, 185, 232, 236,
    237, 231, 238, 240, 242, 243, 118, 244, 218, 247, 248, 251,
    249, 234, 254, 257, 252, 250, 259, 261, 262, 263, 266, 267,
    270, 275, 163, 278, 277, 279, 280, 281, 284, 283, 228, 256,
    75, 154, 282, 193, 167, 265, 117, 273, 276, 272, 289, 291,
    269, 290, 286, 287, 260, 292, 293, 295, 294, 296, 298, 253,
    299, 285, 300, 303, 302, 305, 306, 304, 307, 309, 310, 311,
    308, 314, 313, 315, 316, 318, 319, 317, 322, 323, 325, 326,
    327, 329,
};
constexpr int kListingCount = static_cast<int>(sizeof kListingOrder / sizeof kListingOrder[0]);
static_assert(kListingCount == 182);

// Listing rank of each registered entry, parallel to BBQ_Ptrs. Entries
// outside the listing order (or that cannot tell their ID) follow it, in
// registration order.
constexpr int kUnranked = INT_MAX;
int g_entry_rank[BadBlockMgr::kMaxBBQEntries];

bool QueryUniqueID(BadBlockMgr::BBQueryFn query, uint32_t* id)
{
    void* answer = nullptr;
    if (query == nullptr || !query(BadBlockMgr::BBQ_UNIQUE_ID, &answer))
        return false;
    *id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
    return true;
}

void Raise(FlashProgAPI* api, unsigned code, unsigned short line, const char* message)
{
    if (api)
        api->ExceptionThrow(code, line, kFile, message);
    else
        ExcErrorMsg(code, line, kFile, message);
}

} // namespace

BadBlockMgr::BBQueryFn BadBlockMgr::BBQ_Ptrs[BadBlockMgr::kMaxBBQEntries] = {};
int BadBlockMgr::iNumBBQEntries = 0;

int BadBlockMgr::BBSchemeListingRank(uint32_t id)
{
    for (int k = 0; k < kListingCount; ++k)
        if (kListingOrder[k] == id)
            return k;
    return -1;
}

int BadBlockMgr::BBSchemeListingCount() { return kListingCount; }

bool BadBlockMgr::BBSchemeAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name, uint32_t id,
                                 const char* file, BBConstructFn ctor)
{
    switch (query) {
    case BBQ_NAME: *answer = const_cast<char*>(name); return true;
    case BBQ_UNIQUE_ID: *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(id)); return true;
    case BBQ_FILE_NAME: *answer = const_cast<char*>(file); return true;
    case BBQ_CONSTRUCTOR: *answer = reinterpret_cast<void*>(ctor); return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BBQueryFn query)
{
    if (iNumBBQEntries >= kMaxBBQEntries) {
        kern::dbg_printf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    uint32_t id = 0;
    int rank = kUnranked;
    if (QueryUniqueID(query, &id)) {
        const int r = BBSchemeListingRank(id);
        if (r >= 0)
            rank = r;
    }
    // After every entry of the same or an earlier rank.
    int pos = iNumBBQEntries;
    while (pos > 0 && g_entry_rank[pos - 1] > rank) {
        BBQ_Ptrs[pos] = BBQ_Ptrs[pos - 1];
        g_entry_rank[pos] = g_entry_rank[pos - 1];
        --pos;
    }
    BBQ_Ptrs[pos] = query;
    g_entry_rank[pos] = rank;
    return ++iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFn* query)
{
    *query = nullptr;
    for (int k = 0; k < iNumBBQEntries; ++k) {
        uint32_t entry_id = 0;
        if (QueryUniqueID(BBQ_Ptrs[k], &entry_id) && entry_id == static_cast<uint32_t>(id)) {
            *query = BBQ_Ptrs[k];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFn query, const char** name)
{
    *name = nullptr;
    void* answer = nullptr;
    const bool ok = query(BBQ_NAME, &answer);
    *name = static_cast<const char*>(answer);
    return *name != nullptr && ok;
}

bool BadBlockMgr::BBSchemeContruct(BBQueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** scheme)
{
    void* answer = nullptr;
    if (!query(BBQ_CONSTRUCTOR, &answer) || answer == nullptr)
        return false;
    *scheme = reinterpret_cast<BBConstructFn>(answer)(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* name)
{
    FlashProgAPI* api = params->api_p;
    // The feature name is used whole for the look-up; messages built from
    // it are bounded.
    const char* feature = name ? name : m_spec_func_BB_type;
    char message[256];

    uint32_t id = 0;
    if (!api->SFValueGet(feature, &id)) {
        snprintf(message, sizeof message, "Missing parameter: %s", feature);
        Raise(api, 553, __LINE__, message);
        return nullptr;
    }

    BBQueryFn query = nullptr;
    if (!GetBBSchemeCallBack(static_cast<int>(id), &query)) {
        snprintf(message, sizeof message, "Unsupported %s ID=0x%2X", feature, id);
        Raise(api, 553, __LINE__, message);
        return nullptr;
    }

    const char* scheme_name = nullptr;
    if (!BBSchemeGetName(query, &scheme_name)) {
        Raise(api, 553, __LINE__, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    snprintf(message, sizeof message, "Bad blocking scheme = %s", scheme_name);
    api->EvtLogPost(message);

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme)) {
        Raise(api, 553, __LINE__, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return scheme;
}

int BadBlockMgr::GetAllBBSchemes()
{
    constexpr size_t kFlushAt = 1024;
    std::string text;
    text.reserve(2048);
    text = "Registered Bad Blocking schemes are:\n";
    for (int k = 0; k < iNumBBQEntries; ++k) {
        BBQueryFn query = BBQ_Ptrs[k];
        if (query == nullptr) {
            ExcErrorMsg(32, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            return iNumBBQEntries;
        }
        void* answers[4] = {};
        bool ok = true;
        for (int q = 0; q < 4; ++q)
            ok = query(static_cast<BB_SUPPORT_QUERY_E>(q), &answers[q]) && ok;
        ok = ok && answers[BBQ_NAME] != nullptr && answers[BBQ_FILE_NAME] != nullptr;
        char line[256];
        if (ok)
            snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                     static_cast<const char*>(answers[BBQ_NAME]),
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answers[BBQ_UNIQUE_ID])),
                     static_cast<const char*>(answers[BBQ_FILE_NAME]));
        else
            snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
        text += line;
        if (text.size() >= kFlushAt) {
            kern::dbg_printf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty())
        kern::dbg_printf("%s", text.c_str());
    return iNumBBQEntries;
}
