// The file-system region of an FMD 5 MediaTek image, as the WCT schemes read
// it from the image: a 48-byte header at the first byte of the region's
// first block, then the region's physical block table.
//
//   header word (little-endian u32)   meaning
//   +0   h0                  header blocks before the mapping-table block(s)
//   +4   GroupNum            groups the table's entries belong to
//   +8   PhysicalBlkNum      entries of the region table
//   +12  DataBlknum          data blocks of the region
//   +16  (not read)
//   +20  RvdBlkStartAddr     first table index of each group's reserve
//   +24  RvdBlkStartLogAddr  (not used for mapping)
//   +28  mapping_table_size  bytes of the region's mapping table
//   +32 to +47 (not read)
//
// A table entry is physical block × 256 + group number (low 8 bits). The
// mapping table ends in one 16-bit slot per group, 16 bytes: at most eight
// groups.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/ByteFields.h"

struct MtkFsRegionHeader {
    static constexpr uint32_t kBytes = 48;
    static constexpr uint32_t kMaxGroups = 8;
    static constexpr uint32_t kGroupSlotBytes = 16; // at the mapping table's end

    uint32_t h0 = 0;
    uint32_t group_num = 0;
    uint32_t phys_blocks = 0;
    uint32_t data_blocks = 0;
    uint32_t rvd_start = 0;
    uint32_t rvd_log_start = 0;
    uint32_t mapping_table_size = 0;

    // From the header's 48 bytes in byte order.
    static MtkFsRegionHeader Parse(const uint8_t* bytes)
    {
        MtkFsRegionHeader h;
        h.h0 = GetLe32(bytes);
        h.group_num = GetLe32(bytes + 4);
        h.phys_blocks = GetLe32(bytes + 8);
        h.data_blocks = GetLe32(bytes + 12);
        h.rvd_start = GetLe32(bytes + 20);
        h.rvd_log_start = GetLe32(bytes + 24);
        h.mapping_table_size = GetLe32(bytes + 28);
        return h;
    }

    static uint32_t EntryBlock(uint32_t entry) { return entry >> 8; }
    static uint32_t EntryGroup(uint32_t entry) { return entry & 0xFFu; }
};
