// Two-bit bad-block tables: the block table that the table-writing schemes
// put into a page of their own on each device (the "Bbt0"/"1tbB" main and
// mirror copies), and that some of them read back at the next power-up.
//
// Block b has two bits in byte b / 4: bits 2·(b mod 4) (the low bit of the
// pair) and 2·(b mod 4) + 1, so block 0 is in bits 0-1 of byte 0 and block 3
// in bits 6-7. Pair 11 is a good block; a writer marks a bad block by
// clearing both bits (00) or only the low one (10). Pairs of blocks beyond
// the device stay 11.
//
//   std::fill_n(page, bytes, 0xFF);
//   TwoBitTable::MarkList(page, TwoBitTable::Bytes(blocks), list, listed, TwoBitTable::kBad,
//                         [](uint32_t block, uint32_t byte) { ... });   // one call per block marked
//   TwoBitTable::ForEach(page, bytes, blocks, TwoBitTable::kLowCleared, [&](uint32_t b) { info[b] |= bit; });
//
// Every access is bounded by the table's byte count: a block whose byte
// lies outside is neither marked nor read.
#pragma once

#include <cstdint>
#include <cstring>

#include "bbm/BadBlockMgr.h"

namespace TwoBitTable {

// Pair values.
constexpr uint8_t kGood = 3;       // 11
constexpr uint8_t kBad = 0;        // 00: both bits cleared
constexpr uint8_t kLowCleared = 2; // 10: only the low bit cleared

// Bytes of the table of `blocks` blocks; a last byte shared by fewer than
// four blocks is still a byte of the table.
constexpr uint64_t Bytes(uint64_t blocks) { return (blocks + 3) / 4; }
constexpr uint32_t ByteOf(uint32_t block) { return block / 4; }
constexpr unsigned ShiftOf(uint32_t block) { return 2 * (block % 4); }

// Gives block's pair the bits that both `pair` and its present value have
// (marking only clears bits). False, the table unchanged, when the block's
// byte lies at or past `bytes`.
inline bool MarkBad(uint8_t* table, uint64_t bytes, uint32_t block, uint8_t pair = kBad)
{
    if (ByteOf(block) >= bytes)
        return false;
    const uint8_t cleared = static_cast<uint8_t>((~pair & 3u) << ShiftOf(block));
    table[ByteOf(block)] &= static_cast<uint8_t>(~cleared);
    return true;
}

// Marks every listed block; marked(block, byte index) after each block
// marked.
template <class F>
void MarkList(uint8_t* table, uint64_t bytes, const BadBlockMgr::BadBlkTable* list, uint32_t count, uint8_t pair,
              F&& marked)
{
    if (list == nullptr)
        return;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = list[k].dwBlkNum;
        if (MarkBad(table, bytes, b, pair))
            marked(b, ByteOf(b));
    }
}

inline void MarkList(uint8_t* table, uint64_t bytes, const BadBlockMgr::BadBlkTable* list, uint32_t count,
                     uint8_t pair = kBad)
{
    MarkList(table, bytes, list, count, pair, [](uint32_t, uint32_t) {});
}

inline uint8_t Pair(const uint8_t* table, uint32_t block)
{
    return static_cast<uint8_t>((table[ByteOf(block)] >> ShiftOf(block)) & 3u);
}

// bad(block) for every block below `blocks` whose byte n, byte_at(n) for n
// below `bytes`, gives it the pair `pair`; bytes of 0xFF hold no bad block
// and are passed over. For a table read back in a form of its own (words,
// or with other bytes between its pieces).
template <class ByteAt, class F>
void ForEachIn(ByteAt&& byte_at, uint64_t bytes, uint32_t blocks, uint8_t pair, F&& bad)
{
    for (uint64_t n = 0; n < bytes && 4 * n < blocks; ++n) {
        const uint8_t byte = byte_at(n);
        if (byte == 0xFF)
            continue;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint64_t b = 4 * n + i;
            if (b < blocks && ((byte >> ShiftOf(static_cast<uint32_t>(b))) & 3u) == pair)
                bad(static_cast<uint32_t>(b));
        }
    }
}

// The same over a table held as bytes.
template <class F>
void ForEach(const uint8_t* table, uint64_t bytes, uint32_t blocks, uint8_t pair, F&& bad)
{
    ForEachIn([table](uint64_t n) { return table[n]; }, bytes, blocks, pair, bad);
}

// The four signature bytes of the main and the mirror copy.
inline constexpr uint8_t kMainSignature[4] = {0x42, 0x62, 0x74, 0x30};   // "Bbt0"
inline constexpr uint8_t kMirrorSignature[4] = {0x31, 0x74, 0x62, 0x42}; // "1tbB"

inline const uint8_t* Signature(bool mirror) { return mirror ? kMirrorSignature : kMainSignature; }

// Whether the four bytes at `at` are either copy's signature.
inline bool HasSignature(const uint8_t* at)
{
    return std::memcmp(at, kMainSignature, 4) == 0 || std::memcmp(at, kMirrorSignature, 4) == 0;
}

} // namespace TwoBitTable
