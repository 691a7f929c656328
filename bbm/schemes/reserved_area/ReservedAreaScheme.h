// ReservedAreaScheme: the machinery of the reserved-area schemes that replace
// each bad user block, one for one, by a good block taken from the top of a
// reserved block area (RBA) downward, and write the replacements into a map
// or table page of their own.
//
// Per socket, at every scan:
//   ReplaceTopDown  hands each listed block that needs one a replacement
//                   (kept in the dwAux word of its list entry): candidates
//                   from `top` down to `lowest`, each listed candidate passed
//                   over; it counts as the schemes' headers count, and
//                   reports the entries left without a replacement when the
//                   candidates run out (never one below `lowest`);
//   MapUserBlocks   logical block v on physical v + offset, or on the
//                   replacement of that block when it is listed: a listed
//                   block without a replacement gets no physical block
//                   (kNoBlock), so that no data ever lands on a bad block.
// A scheme's own file holds its layout, the rule of its replacement, its
// map or table page and which pages of which blocks carry it.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/BlockMapScheme.h"

class ReservedAreaScheme : public BlockMapScheme {
public:
    // `file` is the source name of the scheme's errors.
    ReservedAreaScheme(BB_SCHEME_CTOR_PARAMS, const char* file);
    ~ReservedAreaScheme() override;

    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // ---- Layout, as the schemes set it in Initialize ----
    uint32_t m_usRBAStart = 0;     // first block of the RBA
    uint32_t m_dwRBABlkAmount = 0; // blocks in the RBA
    uint32_t m_dwUBAStartNo = 0;   // first physical block of the user area
    uint32_t m_dwNumBlocksProg = 0;
    uint32_t m_dwBBTBlock = 0;     // the (first) logical block of the map or table
    uint32_t m_dwBBTDupBlock = 0;  // its second copy
    uint32_t m_dwPageBytes = 0;    // main + spare bytes
    // Per socket: the generated map or table page.
    uint8_t* m_PageBuf_p[kMaxSockets] = {};

protected:
    // The source lines of the four layout checks.
    struct LayoutLines {
        unsigned short image_exceeds, uba_exceeds, rba_exceeds, uba_in_rba;
    };
    // Code 553 when the image is larger than the device ("Image blks exceed
    // device blks"), the user area starts past it ("UBA area exceeds device
    // size."), the RBA starts past it ("RBA area exceeds device size.") or
    // the user area starts inside the RBA ("UBA start block is in RBA
    // area."). Sets m_dwRBABlkAmount = the device's blocks from the RBA on,
    // less the last `tail` blocks, once the RBA check has passed. False
    // after a raise.
    bool LayoutCheck(const LayoutLines& lines, uint32_t tail = 0);
    // "Device Total Blocks=%d, Reserved Area Blocks = %d" and "User Block
    // Start=%d".
    void PostLayout() const;
    // m_blk_bad_max lowered to `limit` when larger, then the base Initialize.
    void BaseInitialize(uint64_t limit);
    // The maps (every entry kNoBlock) and each socket's page buffer (m_dwPageBytes
    // bytes of `fill`), each taken from the host when not yet there; 553 when
    // the host has no memory. False after a raise.
    bool BuffersAllocate(uint8_t fill);

    // ---- Replacement ----
    struct ReplacementRule {
        uint64_t top;             // the first candidate
        uint64_t lowest;          // the lowest block that may be handed out
        uint64_t replace_below;   // entries of blocks below it get a replacement
        uint64_t count_below;     // the count starts with the listed blocks below it
        bool count_replacements;  // each replacement handed out counts one
    };
    struct Replacement {
        uint32_t count = 0;       // listed below count_below, candidates passed, replacements
        uint64_t next = 0;        // the next free candidate
        uint32_t missing = 0;     // entries that needed a replacement and got none
        uint32_t first_missing = 0;
    };
    Replacement ReplaceTopDown(int s, const ReplacementRule& rule);
    // Fails socket s with an event-log line when entries were left without
    // a replacement; true when the host declined the failure.
    bool RejectExhausted(int s, const Replacement& r) const;
    void MapUserBlocks(int s, uint64_t offset, uint64_t replace_below);

    // Host list 1, blocks [first, end) (de)selected; no commit.
    void ProgramSelect(uint64_t first, uint64_t end, bool select);

private:
    void PageBuffersRelease();
};
