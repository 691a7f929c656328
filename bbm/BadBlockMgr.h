// BadBlockMgr: the base of every bad-block management scheme, and the
// registry through which the engine picks one by its unique ID.
//
// The engine owns exactly one scheme object and reaches it only through the
// virtual operations below. The host chooses the scheme with the special
// feature "Bad block handling type", whose value is the scheme's unique ID.
//
// ---------------------------------------------------------------------------
// Writing a scheme
// ---------------------------------------------------------------------------
// One source file per scheme, bbm/schemes/<family>/BBMgr_Xxx.cpp, named after
// the class (a header of its own only when other schemes derive from it).
// CMake picks the file up by itself; no shared file is edited.
//
// 1. The class. Derive from BadBlockMgr, or from BBMgr_Skip
//    ("bbm/BBMgr_Skip.h") when the scheme skips bad blocks, or from another
//    scheme base. Constructors take the fourteen BadBlockMgr arguments and
//    pass them on unchanged; either inherit them, or spell them with the two
//    macros below when the constructor has work of its own:
//
//        class BBMgr_Xxx : public BBMgr_Skip {
//        public:
//            BBMgr_Xxx(BB_SCHEME_CTOR_PARAMS) : BBMgr_Skip(BB_SCHEME_CTOR_ARGS) {}
//            ~BBMgr_Xxx() override;
//            static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
//            void Initialize() override;
//            ...
//        private:
//            uint8_t* m_pPageBuf = nullptr;  // the pool is not cleared:
//        };                                  // give every pointer an initialiser
//
//    Mark every overriding operation `override`: the parameter types below
//    are exact, and a near miss would silently declare a new function.
//    A class that overrides only one of BBMgr_Skip's two BlockNumTranslate
//    forms adds `using BBMgr_Skip::BlockNumTranslate;` to keep the other one
//    visible.
//
// 2. Construct. The static factory places the object in the frame's pool:
//
//        BadBlockMgr* BBMgr_Xxx::Construct(BB_SCHEME_PARAMS* params)
//        {
//            return ConstructScheme<BBMgr_Xxx>(params);   // mark offset 0
//        }
//
//    ConstructScheme<T>(params, 2) passes another mark offset. A constructor
//    that raises leaves the pool as it was.
//
// 3. The destructor prints the class name and ": dtor" on the kernel's debug
//    print, returns its own host memory with MemFree, and chains to its base
//    (automatically).
//
// 4. Registration, one line at file scope after the class declaration:
//
//        BB_SCHEME_REGISTER("Skip Xxx", 321, "..\\BBMgr_Xxx", BBMgr_Xxx::Construct);
//
//    It defines the file's QueryBBScheme with its statics (_BBSchemeName,
//    _BBUniqueID, _BBFileName, _fpBBSchemeCtr) and registers it in static
//    initialisation (_BBDummy). _BBFileName can then be used as the source
//    name of the file's errors. An alias entry registers another class's
//    Construct under its own ID and name in a file of its own. The registry
//    lists its entries in the fixed order of all known IDs, whatever order
//    the files are linked in.
//
// Errors are raised through the host (m_flash_prog_api_p->ExceptionThrow, or
// RaiseF below for formatted texts), which does not return; the compiler does
// not know that, so return right after a raise. Never catch the host's
// exception. Never hand feature or host text to a format string.
//
// Tests: tests/support/SchemeFixture.h builds a scheme through the registry
// on the simulated host, runs the engine's set-up and report sequence, and
// checks at the end that host memory and the pool are returned.
// ---------------------------------------------------------------------------
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "include/ImagePageInfo.h"
#include "include/ProgAPI.h"

class BadBlockMgr {
public:
    // The record every scheme is constructed from, filled by the engine.
    struct BB_SCHEME_PARAMS {
        uint32_t dev_blocks;      // blocks of the device
        uint32_t img_blocks;      // blocks of the programming range
        uint32_t pages_per_block;
        uint32_t blk_bad_max;     // maximum bad blocks per socket
        uint32_t main_words;      // main-area bus words per page
        uint32_t spare_words;     // spare-area bus words per page
        FlashProgAPI* api_p;
        uint8_t bus_width;        // bits, 8 or 16
        // Byte limits, read only by UserDataSizeCheck.
        uint32_t die_avail_start;
        uint32_t die_image_start;
        uint32_t die_avail_end;
        uint32_t die_image_end;
        uint32_t dev_avail_size;  // 0 = only the plain size check
    };

    // How the four page pointers of PageDataGet are to be taken.
    enum DATA_MODE_E : uint32_t {
        DATA_MODE_COMMON = 0,     // one image pointer serves every socket
        DATA_MODE_PER_SOCKET = 1, // scheme-built data, one pointer per socket
    };

    enum ALIGNED_BUF_E : uint32_t {
        ALIGNED_BUF_LM = 1, // placed in the frame's pool
    };

    // Questions put to a scheme file's QueryBBScheme.
    enum BB_SUPPORT_QUERY_E : uint32_t {
        BBQ_NAME = 0,        // const char*
        BBQ_UNIQUE_ID = 1,   // u32 in the pointer-sized answer
        BBQ_FILE_NAME = 2,   // const char*
        BBQ_CONSTRUCTOR = 3, // BBConstructFn
    };

    // One entry of a socket's bad-block list.
    struct BadBlkTable {
        uint32_t dwBlkNum;
        uint32_t dwAux; // zeroed with the list; free for the scheme
    };

    using BBQueryFn = bool (*)(BB_SUPPORT_QUERY_E, void**);
    using BBConstructFn = BadBlockMgr* (*)(BB_SCHEME_PARAMS*);

    static constexpr int kMaxSockets = 4;
    static constexpr int kMaxBBQEntries = 256;

    BadBlockMgr(unsigned long dev_blocks, unsigned long img_blocks, unsigned long pages_per_block,
                unsigned long blk_bad_max, unsigned long main_words, unsigned long spare_words,
                FlashProgAPI* api, unsigned char bus_width, unsigned long die_avail_start,
                unsigned long die_image_start, unsigned long die_avail_end, unsigned long die_image_end,
                unsigned long dev_avail_size, unsigned long bb_mark_offset);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- Virtual operations, in slot order (the destructor is slot 44) ----
    /* 1 */ virtual void Initialize();
    /* 2 */ virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys) = 0;
    /* 3 */ virtual uint32_t NumBlocksProgGet() = 0;
    /* 4 */ virtual uint32_t NumBlocksReadGet() = 0;
    /* 5 */ virtual uint32_t NumWordsProgPerPageGet(unsigned long blk, unsigned long page);
    /* 6 */ virtual uint32_t NumWordsReadPerPageGet(unsigned long blk, unsigned long page);
    /* 7 */ virtual void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi);
    /* 8 */ virtual void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                         ImagePageInfo& ipi);
    /* 9 */ virtual int ReportBadBlock(unsigned short socket_mask, unsigned long blk);
    /* 10 */ virtual int ReportBackBadBlock(unsigned char* info);
    /* 11 */ virtual void NewDevicesNotify();
    /* 12 */ virtual bool BadBlocksReadNotify();
    /* 13 */ virtual void NewImageDataNotify();
    /* 14 */ virtual uint32_t GetBadBlockMarkOffset();
    /* 15 */ virtual void PostBadBlockInfo();
    /* 16 */ virtual int GetBlocksToMarkBad(int* counts, unsigned long** lists, unsigned char* buffer, int* pages);
    /* 17 */ virtual void CleanUpGetBlocksToMarkBad(int* counts, unsigned long** lists);
    /* 18 */ virtual int FillBadBlocksWithZeros();
    /* 19 */ virtual int EraseBadBlockBeforeFillWithZeros();
    /* 20 */ virtual int HasSpecialBBmark();
    /* 21 */ virtual uint16_t* GetSpecialBBmark();
    /* 22 */ virtual void ResetVariantBeforeBBScan();
    /* 23 */ virtual uint32_t GetNumBlocksPreProg();
    /* 24 */ virtual int GetPreProgBlock(unsigned long i, unsigned long* blk);
    /* 25 */ virtual void BlockNumTranslate_Skip(unsigned long blk, unsigned long* phys, unsigned long start);
    /* 26 */ virtual void BBMgr_SwapEndian(unsigned char* src, unsigned long count, unsigned char* dst,
                                          unsigned char width);
    /* 27 */ virtual int BBMDisturbBlankCheck();
    /* 28 */ virtual void BBTable_Flexmemcpy(unsigned char* dst, unsigned char* src, unsigned long n,
                                            unsigned char width);
    /* 29 */ virtual int BB_QueryStyle();
    /* 30 */ virtual int BB_InitialHandleBBMark();
    /* 31 */ virtual int BB_MarkQueryPage(int j, int blk, int& page, unsigned short* expected,
                                          unsigned short* masks);
    /* 32 */ virtual int BB_MarkAnalyzePageResult(int j, int blk, unsigned short* data);
    /* 33 */ virtual int BB_MarkGetNumPages(int blk);
    /* 34 */ virtual int BB_TableQueryPage(int i, int& page, int& blk);
    /* 35 */ virtual int BB_TableAnalyzeResult(int i, unsigned short** data);
    /* 36 */ virtual int BB_TableGetNumPages();
    /* 37 */ virtual int BB_GetBadBlockInfo(unsigned char* info);
    /* 38 */ virtual int GetPIValue(unsigned long* value, unsigned long which);
    /* 39 */ virtual int QueryExpOnChipECCState(int blk);
    /* 40 */ virtual int NeedBBMStyleErase();
    /* 41 */ virtual int ErrorBitsAllowedPerPage(int blk);
    /* 42 */ virtual int ErrorBitsAllowedPerSector(int n);
    /* 43 */ virtual int TotallyErrorBitsAllowedInBlock(int blk);
    /* 44 */ virtual ~BadBlockMgr();

    // ---- Pool placement ----
    // Every scheme lives in the frame's pool; see ConstructScheme.
    static void* operator new(std::size_t size, ALIGNED_BUF_E);
    // Releases the pool entry of an object whose constructor raised in a
    // new-expression with ALIGNED_BUF_LM.
    static void operator delete(void* p, ALIGNED_BUF_E);
    // The pool's entry is the object's memory: releasing it pops the pool.
    static void operator delete(void* p);
    // Runs the destructor, then pops the object's pool entry.
    void DeleteObj();
    // A pool entry of `size` bytes; null when the pool has none and no host
    // is there to raise the error.
    static void* PoolEntryGet(std::size_t size);

    // Builds a scheme of class T in the pool from the record's thirteen
    // fields, in record order, and the given mark offset. Null when the pool
    // gives no memory; a constructor that raises leaves the pool as it was.
    template <class T>
    static BadBlockMgr* ConstructScheme(BB_SCHEME_PARAMS* p, unsigned long bb_mark_offset = 0)
    {
        void* memory = PoolEntryGet(sizeof(T));
        if (memory == nullptr)
            return nullptr;
        PoolEntryGuard guard(memory);
        T* scheme = ::new (memory) T(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max,
                                     p->main_words, p->spare_words, p->api_p, p->bus_width,
                                     p->die_avail_start, p->die_image_start, p->die_avail_end,
                                     p->die_image_end, p->dev_avail_size, bb_mark_offset);
        guard.Keep();
        return scheme;
    }

    // ---- Shared helpers ----
    // A required special feature: the host's answer when it has the feature,
    // else code 553 "Missing parameter: <name>" at the caller's line and file.
    bool SFValueGetPrivate(const char* name, unsigned long* value, unsigned short line, const char* file);
    bool SFValueGetPrivate(const char* name, uint32_t* value, unsigned short line, const char* file);
    // Internal socket index + 1 to the socket number shown to users.
    static unsigned long SocketNumChange(unsigned long n) { return 5 - n; }
    // Checks the job's user-data image size (job parameter 18) against max;
    // code 41 when it does not fit. Returns the image size.
    unsigned long UserDataSizeCheck(unsigned long max);
    // Copies one socket's listed bad blocks into the scratch array.
    unsigned long GetBadBlockTable(unsigned long socket, uint32_t** table);

    // Raises through the host with a bounded formatted message.
    void RaiseF(unsigned code, unsigned short line, const char* file, const char* format, ...) const
        __attribute__((format(printf, 5, 6)));
    // Posts one bounded formatted line to the host's event log.
    void PostF(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // ---- Registry ----
    static int AddBBScheme(BBQueryFn query);
    // Finds the scheme whose ID the special feature `name` holds (null: "Bad
    // block handling type"), posts its name and builds it.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* name = nullptr);
    static int GetAllBBSchemes();
    static bool GetBBSchemeCallBack(int id, BBQueryFn* query);
    static bool BBSchemeGetName(BBQueryFn query, const char** name);
    static bool BBSchemeContruct(BBQueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** scheme);
    // The answer of a scheme file's query function (used by BB_SCHEME_REGISTER).
    static bool BBSchemeAnswer(BB_SUPPORT_QUERY_E query, void** answer, const char* name, uint32_t id,
                               const char* file, BBConstructFn ctor);
    // Position of a unique ID in the registry's listing order; -1 for an ID
    // outside it.
    static int BBSchemeListingRank(uint32_t id);
    static int BBSchemeListingCount();

    static BBQueryFn BBQ_Ptrs[kMaxBBQEntries];
    static int iNumBBQEntries;

    // Special-feature names shared by the base and the schemes.
    static const char* m_spec_func_RBA_start;
    static const char* m_spec_func_RBA_size;
    static const char* m_spec_func_UBA_start;
    static const char* m_spec_func_BB_type;
    static const char* m_spec_func_spare_area_type;
    static const char* m_spec_func_needed_good_blk_start;
    static const char* m_spec_func_needed_good_blk_size;

    // Socket index s's first list entry naming block blk, or null.
    BadBlkTable* ListEntry(int s, uint64_t blk) const;
    // Whether socket index s lists block blk as bad.
    bool Listed(int s, uint64_t blk) const { return ListEntry(s, blk) != nullptr; }

    // ---- Data members, in this order; schemes read and write them ----
    uint32_t m_dev_blocks;
    uint32_t m_img_blocks;
    uint32_t m_die_avail_start;
    uint32_t m_die_img_start;
    uint32_t m_dev_avail_max;
    uint32_t m_die_avail_end;
    uint32_t m_die_img_end;
    uint32_t m_pages_per_blk;
    uint32_t m_mainarea_sz_words;
    uint32_t m_data_sz_words;
    uint32_t m_spare_sz_words;
    uint32_t m_page_sz_words;
    uint32_t m_mainarea_sz_bytes;
    uint32_t m_spare_sz_bytes;
    uint32_t m_page_total_bytes;
    uint32_t m_page_sz_bytes;
    uint32_t m_dev_word_size;
    uint32_t m_dev_width_bits;
    uint32_t m_spare_enabled;
    uint32_t m_blk_bad_max;
    uint32_t m_needed_good_blk_start;
    uint32_t m_needed_good_blk_size;
    bool m_is_initialized;
    FlashProgAPI* m_flash_prog_api_p;
    BadBlkTable* m_bad_blk_list_p[kMaxSockets];
    uint32_t* m_bad_blk_array_p;
    uint32_t m_bad_blk_listed[kMaxSockets];
    uint32_t m_bad_blk_found[kMaxSockets];
    uint32_t m_bb_mark_offset;
    uint32_t m_post_info_count;

protected:
    // The image page of PageDataGet: all four pointers to page `page` of
    // block `blk` in the host's window; 40 from `file` when the page lies
    // outside the programming range or not wholly inside the window.
    void ImagePageGet(unsigned long blk, unsigned long page, unsigned char** data_p, ImagePageInfo& ipi,
                      const char* file);
    // The skip walk shared by BlockNumTranslate_Skip and BBMgr_Skip: pushes
    // blk past each socket's listed bad blocks from `start` on and raises 40
    // for a socket in `raise_mask` whose result runs past the device, at the
    // given line and source file (the scheme whose translation it is).
    void SkipWalk(unsigned long blk, unsigned long* phys, unsigned long start, unsigned raise_mask,
                  unsigned short line, const char* file);
    // The same, raising as the base (..\BadBlockMgr).
    void SkipWalk(unsigned long blk, unsigned long* phys, unsigned long start, unsigned raise_mask);
    // The skip layout's block count: the smaller of the programming range and
    // the device less the maximum bad blocks (unsigned: a maximum above the
    // device wraps, leaving the range's count).
    uint32_t SkipBlockCount() const;
    // The default list validation of BadBlocksReadNotify; with block0_ok a
    // bad block 0 is passed over instead of rejecting its socket.
    bool BadBlockListsCheck(bool block0_ok);
    // "Bad Block Marker Offset" = 1 moves the mark to `offset` on a
    // 2048-word main area; on any other page size it raises 553 at the
    // caller's line and file. Other values, or no feature, change nothing.
    void MarkOffsetFeatureApply(uint32_t offset, unsigned short line, const char* file);
    // Mask of the sockets taking part in the job (LM_Phapi initialised first).
    static unsigned ActiveSocketMask();

private:
    // Pops a fresh pool entry again when the object placed in it is not
    // completed (its constructor raised).
    class PoolEntryGuard {
    public:
        explicit PoolEntryGuard(void* entry) : m_entry(entry) {}
        PoolEntryGuard(const PoolEntryGuard&) = delete;
        PoolEntryGuard& operator=(const PoolEntryGuard&) = delete;
        ~PoolEntryGuard();
        void Keep() { m_entry = nullptr; }

    private:
        void* m_entry;
    };

    void FreeLists();

    // Entries each socket list and the scratch array were allocated with.
    uint64_t m_bad_blk_capacity;
};

// The fourteen constructor parameters of every scheme, and the same names as
// arguments, for constructors that pass them on unchanged.
#define BB_SCHEME_CTOR_PARAMS                                                                          \
    unsigned long dev_blocks, unsigned long img_blocks, unsigned long pages_per_block,                 \
        unsigned long blk_bad_max, unsigned long main_words, unsigned long spare_words,                \
        FlashProgAPI *api, unsigned char bus_width, unsigned long die_avail_start,                     \
        unsigned long die_image_start, unsigned long die_avail_end, unsigned long die_image_end,       \
        unsigned long dev_avail_size, unsigned long bb_mark_offset
#define BB_SCHEME_CTOR_ARGS                                                                            \
    dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words, api, bus_width,     \
        die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset

// Registers the scheme of this source file: its name, unique ID, source file
// name ("..\\" and the file's name) and constructor. One use per file, at file
// scope.
#define BB_SCHEME_REGISTER(name, unique_id, file_name, constructor)                                     \
    namespace {                                                                                        \
    const char* const _BBSchemeName = (name);                                                          \
    const uint32_t _BBUniqueID = (unique_id);                                                          \
    const char* const _BBFileName = (file_name);                                                       \
    BadBlockMgr::BBConstructFn const _fpBBSchemeCtr = (constructor);                                   \
    [[maybe_unused]] bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer)          \
    {                                                                                                  \
        return BadBlockMgr::BBSchemeAnswer(query, answer, _BBSchemeName, _BBUniqueID, _BBFileName,     \
                                           _fpBBSchemeCtr);                                            \
    }                                                                                                  \
    [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                    \
    }                                                                                                  \
    static_assert(true, "")
