// The Monahans reserved area and relocation table, shared by the schemes of
// the family (108, 201, 225, 230, 233, 248, 286): every logical block is
// programmed into the physical block of its own number, except that a bad
// block of a socket is replaced, one for one, by a good block of a reserved
// area of R blocks. The replacements are written, one table a socket, at the
// start of the last page of block 0 (MonahansRelocTable), and the page can
// carry a spare code of the scheme's own.
//
// MonahansRelocTable (8-bit bus; each 16-bit field low byte first):
//   0      'N' 'R'
//   2      entry count = the socket's listed bad blocks
//   4 + 4k bad block of entry k (low 16 bits)
//   6 + 4k its replacement; 0xFFFF for a bad block at or above N - R
//   ...    0xFF up to byte 4 + 4R - 1, then the image's own bytes
// On a 16-bit bus the two bytes of every field are exchanged ('R' 'N', the
// count and the block numbers high byte first).
//
// The reserved area. Monahans style: R from "MON: Number of Reserved blocks",
// replacements counted down from N - 1, N = "MON: Next Block of Reserved
// Area" (the device's end by default). Boot-ROM style: R from "RBA area:
// Number of blocks", the area from S ("RBA area: Start block") to E, taken
// from E - 1 downwards or, with "Reserved block direction" other than 1, from
// S upwards. In both the job leaves out the device's last R blocks.
//
// Each scheme file is a class on this base with its MonahansStyle (source
// name, lines, and the spare code of the table page, the one hook); this
// base adds exactly one virtual operation, the three-argument
// BlockNumTranslate, after those of BadBlockMgr.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class MonahansReservedArea;

struct MonahansStyle {
    // The source lines of the scheme's errors.
    struct Lines {
        unsigned short large_page;
        unsigned short feature_missing;
        unsigned short over_range;
        unsigned short table_space;
        unsigned short next_over_range;  // N, or S with E (boot ROM)
        unsigned short device_too_large; // more blocks than the table can name
        unsigned short memory_list;
        unsigned short memory_page;
        unsigned short memory_scratch;
        unsigned short bus_word; // boot ROM only
        unsigned short page_range;
        unsigned short translate_range;
    };
    // Writes the spare code into the finished table page of socket s.
    using SpareCode = void (*)(MonahansReservedArea& scheme, int s, uint8_t* table_page);

    const char* file;
    Lines lines;
    SpareCode spare;
    bool boot_rom;      // the "RBA area" features, S, E and the direction
    bool scratch_page;  // a 16-bit bus needs a scratch copy of the page
};

class MonahansReservedArea : public BadBlockMgr {
public:
    MonahansReservedArea(BB_SCHEME_CTOR_PARAMS, const MonahansStyle& style, uint32_t reserved_blocks);
    ~MonahansReservedArea() override;

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Slot 45: phys of each socket is blk, or its replacement when blk is
    // listed bad; a socket without a table keeps blk. Code 40 past the
    // device. `start` is not used.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);

    // ---- Members added, in this order ----
    uint32_t m_reserved_blocks;      // R
    uint32_t m_reserved_next_block;  // N, or E: the block above the area
    uint32_t m_reserved_first_block; // S (boot ROM)
    bool m_update_ecc = false;       // write the spare code
    bool m_force_ff_tables = false;  // leave the 23 pages below the table page out
    bool m_reserve_downward = true;  // boot ROM: from E - 1 down, else from S up
    uint32_t* m_replace_blk_p[kMaxSockets] = {};
    uint8_t* m_table_page_p[kMaxSockets] = {};
    uint8_t* m_scratch_page_p = nullptr;
    bool m_table_built[kMaxSockets] = {}; // the socket's table stands for its list

    // Bytes of a table page buffer: the page, and never fewer than the
    // 2,080 bytes the boot-ROM code reads (0xFF past the page).
    uint32_t TablePageBytes() const;
    uint32_t PageBytes() const { return (m_mainarea_sz_words + m_spare_sz_words) * m_dev_word_size; }
    const MonahansStyle& Style() const { return m_style; }

protected:
    // Rejects socket s through the host; true when the host refused.
    bool RejectSocket(int s);
    // Step 3 of BadBlocksReadNotify: the tables of every socket; true when
    // the host refused a rejection.
    bool TablesBuild();

private:
    void ReservedAreaRead();
    void BootRomAreaRead();
    void BuffersAllocate();
    void FreeBuffers();
    // The replacement of list entry k of socket s; false when no block is
    // left for it.
    bool Replacement(int s, uint32_t k, uint32_t* block) const;
    void TableWrite(int s);

    const MonahansStyle& m_style;
    uint32_t m_replace_capacity = 0; // entries of each replacement buffer
};

// ---- The spare codes of the table page, for the styles ----
namespace MonahansSpare {
// The 6-byte code of each 512-byte sector k at spare 40 + 6k (16-bit bus:
// bytes 1, 0, 3, 2, 5, 4).
void Ecc6Byte(MonahansReservedArea& scheme, int s, uint8_t* page);
// 0xFF at spare 16k + 8 to 16k + 15.
void InternalEcc(MonahansReservedArea& scheme, int s, uint8_t* page);
// The boot-ROM BCH parity of the first 2,080 bytes at spare 32 to 61, in
// reversed order (16-bit bus: by pairs, 28 29 26 27 ..); `swapped` computes
// it over a copy with every pair of the page exchanged on a 16-bit bus.
void BootRomBch(MonahansReservedArea& scheme, uint8_t* page, bool swapped);
// Writes the six code bytes of sector k at spare 40 + 6k, in code order or,
// with `exchange`, as 1, 0, 3, 2, 5, 4; only when they lie inside the spare
// area.
void PutSix(MonahansReservedArea& scheme, uint8_t* page, uint32_t k, const uint8_t* six, bool exchange);
} // namespace MonahansSpare
