// "Skip in Partitions with Table" (183): for two-plane devices whose blocks
// are used in pairs (an even block and the next odd one). Logical pairs go
// to good physical pairs, skipping every pair that holds a bad block, in two
// partitions: the blocks before the table partition (left out of the job),
// and the table partition from T to the free area at the device's end. The
// first eight blocks of the table partition carry a block table generated
// per socket: the physical block of each data pair, of the table's own
// pairs and of the free pairs, and two bad-block counts, each table sector
// protected by a 13-byte BCH code.
//
// Table fields are 4 bytes: the value's bits 0-7, bits 8-15, then two zero
// bytes. With h = page / 2 and m = h + (((blk - T) / 2) * pages per block) / 2:
//   even page   12 + 4i (i < 24)  logical 64 + 2i
//               1208 + 4i (i < 8) logical D + 16m + 2i
//               1804              logical 2 * (blk / 2), this table pair
//               3284, 3288        available blocks, blocks of bad pairs
//   extension   2256              pairs mapped into the free area
//   page        2260 + 4j         logical (blocks - F) + 2j
//   odd page    16 + 4i (i < 8)   logical D + 16m + 2i
// The layout is that of pages with 4096 main bytes (eight 512-byte sectors
// with 16 spare bytes each) and 128 pages per block; Initialize refuses a
// device or a setting on which a field, a code or a map entry it reads
// would fall outside its buffer.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/BlockMapScheme.h"

class BBMgr_Skip_Partition_Table : public BlockMapScheme {
public:
    static constexpr uint32_t kTableBlocks = 8;
    static constexpr int kCodeBytes = 13;
    static constexpr int kCodeInputBytes = 515; // a sector and its spare bytes 0 to 2

    BBMgr_Skip_Partition_Table(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_Partition_Table() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Rebuilds the four maps and the pairs mapped into the free area.
    void MapBlocks();
    // p[0] = bits 0-7 of v, p[1] = bits 8-15, p[2] = p[3] = 0.
    static void UpdateInfo(unsigned char* p, unsigned long v);
    // The 13 code bytes of `len` input bytes (a 512-byte sector and its
    // spare bytes 0 to len - 513): the sector enters with the bytes of each
    // pair swapped, then the spare bytes last to first, each byte bit 0
    // first; out[i] bit b is the remainder's coefficient of x^(8i + b).
    // Nothing is written for len outside 512 to 515.
    static void Ecc_13B_BCH(const unsigned char* in, unsigned char* out, int len);

    unsigned char* m_TablePage_p[kMaxSockets] = {};
    uint32_t m_dwDevPartitionSt[2] = {};
    uint32_t m_dwDevPartitionLen[2] = {};
    uint32_t m_dwDataPartStart = 0;
    uint32_t m_dwFreeBlocks = 0;
    uint32_t m_dwAvailBlocks[kMaxSockets] = {};
    uint32_t m_dwBadPairBlocks[kMaxSockets] = {};
    uint32_t m_dwExtraPairs[kMaxSockets] = {};

private:
    // False, after code 553, when the page, the settings or the map cannot hold the table.
    bool LayoutCheck();
    // Pages of blocks T + 6 and T + 7 from h on are image data.
    long TableHalfPagesInLastPairs() const;
    // Moves j past the socket's bad pairs at or above it, from list entry l.
    void PassBadPairs(int s, uint64_t& j, uint32_t& l) const;
    void MapPair(int s, uint64_t k, uint64_t j);
    void TablePageBuild(int s, unsigned long blk, unsigned long page, unsigned char* buf) const;
};
