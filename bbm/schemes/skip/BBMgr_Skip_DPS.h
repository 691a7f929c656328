// "Skip with DPS": the body of the image skips bad blocks as "Skip Bad
// Blocks" does; the image's last four logical blocks go to the four highest
// good blocks of each socket. Page 0 of each of those four blocks carries the
// DPS page, a structure of block numbers that the scheme rewrites per socket
// to the blocks that socket's bad blocks produce, with the socket's bad-block
// count and a fresh 3-byte code per 512-byte sector. Reading leaves the four
// top blocks out.
//
// DPS page: four sectors of 528 bytes (512 data, 16 spare); numbers are
// unsigned 32-bit little-endian at fixed byte offsets:
//   52   start block, advanced past the socket's bad blocks
//   68   the socket's bad-block count
//   104 + 48k (k = 0..8), 120 + 48k (k = 9..15): sixteen record block fields;
//        the leading ascending run is advanced past bad blocks, record 15 is
//        moved down past bad blocks from the top of the device
//   518 + 528s (s = 0..3): sector s's code, make_ecc_256word, low byte first
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip_DPS : public BadBlockMgr {
public:
    // Bytes of the DPS page: four sectors of 512 data and 16 spare bytes.
    static constexpr uint32_t kDpsPageBytes = 4 * 528;
    // Logical blocks kept apart at the top of the device.
    static constexpr uint32_t kTopBlocks = 4;

    BBMgr_Skip_DPS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_DPS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    // The smaller of the image's blocks and the device's less the maximum
    // bad blocks.
    uint32_t NumBlocksProgGet() override;
    // The programmed blocks less the four top blocks.
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    int HasSpecialBBmark() override;
    uint16_t* GetSpecialBBmark() override;
    // Body blocks skip bad blocks from `start`; the top four go to the
    // highest good blocks of each socket.
    virtual void BlockNumTranslate(unsigned long blk, unsigned long* phys, unsigned long start);

    // The 3-byte code of 256 16-bit words in the low 24 bits: bit 2k / 2k + 1
    // (k = 0..7) the parity of the words whose index has bit k clear / set,
    // bit 16 + 2j / 17 + 2j (j = 0..3) the parity of the bits whose position
    // has bit j clear / set, all complemented.
    static uint32_t make_ecc_256word(const unsigned short* words);

    uint8_t* m_DpsPage_p[kMaxSockets] = {};
    uint16_t* m_SpecialBBmark_p = nullptr;

private:
    // Logical blocks below the four top ones.
    uint32_t BodyBlocks();
    // Rewrites the fields and codes of one socket's copy of the DPS page.
    void DpsPageRebuild(uint8_t* page, int socket) const;
};
