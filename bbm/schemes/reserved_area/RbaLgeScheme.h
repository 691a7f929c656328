// The LGE and BCM reserved-area schemes: the reserved-area machinery with
// the bad-block map page RbaLgeBmpPage, which tells the target which user
// blocks were replaced by which reserved blocks.
//
// RbaLgeBmpPage (32-bit fields, little-endian in the block-0 map of
// "RBALGE14", big-endian in the duplicated maps of the others):
//   0         dwSignature
//   4         dwBadBlkCnt       as the scheme's replacement counts
//   8         dwReDirectBlkIdx  the next free candidate (one below the lowest
//                               block handed out)
//   12 + 8k   bad block         the k-th listed block of the user area that
//   16 + 8k   its replacement   got one, in list order
// The entry area has as many 8-byte slots as the socket's list has entries;
// the slots the user-area entries leave over are zero.
//
// Two page layouts carry it:
//   Sectors528  the page a run of 528-byte sectors (512 data bytes, then the
//               sector's 16 spare bytes: six 0xFF and the GF(2^10)
//               Reed-Solomon parity of Calculate_ECC); the map fills the data
//               parts of the sectors in order; every other byte of the page 0.
//   MainSpare   the map at the start of a zeroed main area, the spare area
//               0xFF but for each 512-byte sector's BCH parity in bytes 9-15
//               of its 16-byte chunk.
#pragma once

#include <cstdint>

#include "bbm/schemes/reserved_area/ReservedAreaScheme.h"

struct RbaLgeBmpHeader {
    uint32_t dwSignature = 0;
    uint32_t dwBadBlkCnt = 0;
    uint32_t dwReDirectBlkIdx = 0;
};

namespace RbaLgeBmpPage {

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kSlotBytes = 8;
constexpr uint32_t kSectorData = 512;
constexpr uint32_t kSectorBytes = 528;
constexpr uint32_t kProtectedSpareBytes = 6;

// Bytes of a map of `slots` entry slots.
constexpr uint64_t Bytes(uint64_t slots) { return kHeaderBytes + kSlotBytes * slots; }

// Writes the map into out[0 .. Bytes(listed)): the header, then the entries
// of the blocks below `below`, in list order, the rest of the slots zero.
void Write(uint8_t* out, const RbaLgeBmpHeader& header, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
           uint64_t below, bool big_endian);

// The Sectors528 layout of `count` bytes into `sectors` sectors from page[0]
// (bytes of the page past the sectors are left as they are).
void LayOutSectors528(uint8_t* page, const uint8_t* bytes, uint64_t count, uint32_t sectors);

} // namespace RbaLgeBmpPage

class RbaLgeScheme : public ReservedAreaScheme {
public:
    using ReservedAreaScheme::ReservedAreaScheme;

    // Per socket the map page's header.
    RbaLgeBmpHeader m_stBadBlkInfo[kMaxSockets] = {};

protected:
    using SectorCode = void (*)(const unsigned char* sector, unsigned char* chunk);

    // Socket s's replacement by `rule` and its header {signature, count,
    // next}; a socket left short of replacements is failed. True when the
    // host declined a failure.
    bool ReplaceAndHead(int s, uint32_t signature, const ReplacementRule& rule);
    // Socket s's page buffer in the MainSpare layout, big-endian, with the
    // entries of the blocks below `below`.
    void MapPageMainSpare(int s, uint64_t below, SectorCode code);
};
