/*
 * Turns a socket's replacements into the page that records them. ReplaceAndHead has to run first:
 * it leaves the replacements in the list and the header in m_stBadBlkInfo, and MapPageMainSpare
 * reads both. Write produces the bare map, while LayOutSectors528 spreads ready bytes over sectors
 * with parity.
 */
#include "bbm/schemes/reserved_area/RbaLgeScheme.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/Gf10ReedSolomon.h"
#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/skip/ByteFields.h"

namespace RbaLgeBmpPage {

void Write(uint8_t* out, const RbaLgeBmpHeader& header, const BadBlockMgr::BadBlkTable* list, uint32_t listed,
           uint64_t below, bool big_endian)
{
    PutU32(out, header.dwSignature, big_endian);
    PutU32(out + 4, header.dwBadBlkCnt, big_endian);
    PutU32(out + 8, header.dwReDirectBlkIdx, big_endian);
    uint8_t* slot = out + kHeaderBytes;
    std::memset(slot, 0, size_t{kSlotBytes} * listed);
    for (uint32_t k = 0; k < listed; ++k) {
        // A skipped block does not advance slot, so entries stay packed: blocks {7, 900, 2040}
        // with below = 2000 fill offsets 12 and 20 and leave the slot at 28 zero.
        if (list[k].dwBlkNum >= below)
            continue;
        PutU32(slot, list[k].dwBlkNum, big_endian);
        PutU32(slot + 4, list[k].dwAux, big_endian);
        slot += kSlotBytes;
    }
}

void LayOutSectors528(uint8_t* page, const uint8_t* bytes, uint64_t count, uint32_t sectors)
{
    for (uint32_t q = 0; q < sectors; ++q) {
        uint8_t* sector = page + size_t{kSectorBytes} * q;
        std::memset(sector, 0, kSectorData);
        std::memset(sector + kSectorData, 0xFF, kSectorBytes - kSectorData);
        const uint64_t from = uint64_t{kSectorData} * q;
        // With count = 700, sector 0 takes 512 bytes, sector 1 takes 188, and later sectors stay
        // zero but still get parity.
        if (from < count)
            std::memcpy(sector, bytes + from, static_cast<size_t>(std::min<uint64_t>(kSectorData, count - from)));
        Calculate_ECC(sector, sector + kSectorData);
    }
}

} // namespace RbaLgeBmpPage

bool RbaLgeScheme::ReplaceAndHead(int s, uint32_t signature, const ReplacementRule& rule)
{
    const Replacement r = ReplaceTopDown(s, rule);
    m_stBadBlkInfo[s] = {signature, r.count, static_cast<uint32_t>(r.next)};
    return RejectExhausted(s, r);
}

// The map's 12 + 8 * listed bytes have to fit the main area; 2048 bytes hold 254 entries.
void RbaLgeScheme::MapPageMainSpare(int s, uint64_t below, SectorCode code)
{
    uint8_t* page = m_PageBuf_p[s];
    std::memset(page, 0, m_mainarea_sz_bytes);
    RbaLgeBmpPage::Write(page, m_stBadBlkInfo[s], m_bad_blk_list_p[s], m_bad_blk_listed[s], below, true);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_dwPageBytes - m_mainarea_sz_bytes);
    SetSpareAreaValues(page, m_mainarea_sz_bytes, page + m_mainarea_sz_bytes, m_dwPageBytes - m_mainarea_sz_bytes, code);
}
