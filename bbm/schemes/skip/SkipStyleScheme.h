// Bases of the skip-variant schemes that derive from BadBlockMgr itself
// rather than from BBMgr_Skip: they place the image exactly as "Skip Bad
// Blocks" does (logical block n on the n-th good block of each socket), but
// their destructors chain straight to BadBlockMgr's, so their traces hold no
// "BBMgr_Skip: dtor" line.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

// The large-page check of the schemes that take only pages with 64 spare
// words (SpareCount::Words) or 64 spare bytes (SpareCount::Bytes, spare words
// times the bus word size: a 16-bit page of 1024 + 32 words passes): code 553
// "Only Large page devices supportted by this BBM now" at `line` of `file`.
enum class SpareCount { Words, Bytes };
void LargePageRequire(BadBlockMgr& scheme, SpareCount count, unsigned short line, const char* file);

class SkipStyleScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // The three-argument form with start 0.
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // At most the device's blocks less the maximum bad blocks.
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;

    // The skip translation from `start`: code 40 when any socket, active or
    // not, runs past the device.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);

protected:
    // Code 553 unless the page has the 64 spare words of a large-page device.
    void LargePageRequire(const char* file) { ::LargePageRequire(*this, SpareCount::Words, 19, file); }
};

// A skip-style scheme that owns a special bad-block-mark code list (host
// memory) and hands it out through GetSpecialBBmark. Codes, one per spare
// word: 0 not part of the mark, 1/2 whole word, 3/4 under mask 0xFF00, 5/6
// under mask 0x00FF (odd AND, even OR), 15 end of the list.
class SkipMarkListScheme : public SkipStyleScheme {
public:
    using SkipStyleScheme::SkipStyleScheme;
    ~SkipMarkListScheme() override;

    uint16_t* GetSpecialBBmark() override;

    static constexpr uint16_t kMarkSkip = 0;
    static constexpr uint16_t kMarkWholeAnd = 1;
    static constexpr uint16_t kMarkLowByteAnd = 3;
    static constexpr uint16_t kMarkHighByteAnd = 5;
    static constexpr uint16_t kMarkEnd = 15;

protected:
    // `entries` codes from the host, all kMarkSkip but the last, kMarkEnd;
    // null when the host has no memory.
    uint16_t* MarkListAlloc(uint32_t entries);
    // The same for a scheme whose scan needs the list: code 553 without
    // host memory.
    uint16_t* MarkListRequire(uint32_t entries, const char* file);
    // Code 553 unless the bus is 8 or 16 bits wide.
    void WordSizeRequire(const char* file);

    uint16_t* m_SpecialBBmark_p = nullptr; // the pool is not cleared
};
