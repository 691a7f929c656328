/*
 * Turns the numbered partition features into a partition table and supplies the pages of the
 * control blocks. InitializePartInfo has to run before PartitionTableBuild, which copies from the
 * field arrays and the partition count it leaves behind. PageDataGet answers control-block
 * requests from one buffer per socket, or with 0xFF where a page has no content.
 */
#include "bbm/schemes/samsung_xsr/XsrScheme.h"

#include "bbm/schemes/partition/PartitionTable.h"
#include "include/Kernel.h"

const char* const XsrScheme::kTableFormatName = "Partition Table Format start size";

XsrScheme::XsrScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, uint32_t control_blocks,
                     const ControlPageForm& form, const PartitionLines& partition_lines)
    : GbbmScheme(BB_SCHEME_CTOR_ARGS, file, lines, control_blocks, form), m_partition_lines(partition_lines)
{
}

void XsrScheme::InitializePartInfo()
{
    uint32_t* const fields[4] = {m_dwDevicePartitionID, m_dwDevicePartitionAttribute, m_dwDevicePartitionStart,
                                 m_dwDevicePartitionLength};
    const char* const names[4] = {"ID", "Attribute", "Start", "Length"};
    uint32_t read = 0;
    bool missing = false;
    char name[PartitionTable::kNameSize];
    for (uint32_t k = 0; k < kMaxPartitions && !missing; ++k) {
        for (int f = 0; f < 4 && !missing; ++f) {
            PartitionTable::FeatureName(name, sizeof name, nullptr, k + 1, names[f]);
            // The first absent feature ends both loops, and a partition counts only with all four
            // fields. If partition 3 has an ID and an Attribute but no Start, read stays 2 and
            // PartitionRead is not called for it.
            missing = !m_flash_prog_api_p->SFValueGet(name, &fields[f][k]);
        }
        if (!missing) {
            PartitionRead(k);
            ++read;
        }
    }
    PostF("Partition info number is %d \n", int(read));
    if (read > 0) {
        const uint32_t k = read - 1;
        PostF("Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n", int(read),
              m_dwDevicePartitionID[k], m_dwDevicePartitionAttribute[k], m_dwDevicePartitionStart[k],
              m_dwDevicePartitionLength[k]);
    }
    m_partition_num = PartitionCount(read);
    kern::dbg_printf("m_partition_num = %d\n", int(m_partition_num));
    // The table holds 31 entries: 31 partitions with nonzero starts ask for
    // a 32nd.
    PartitionTable::CapacityCheck(*this, m_partition_num, kMaxPartitions, m_partition_lines.first_feature, m_file);
}

// One is counted in advance for the partition that starts at 0, which the loop leaves out: starts
// 0, 8 and 40 give 3. With no partition read the count is 1.
uint32_t XsrScheme::PartitionCount(uint32_t read) const
{
    uint32_t count = 1;
    for (uint32_t k = 0; k < read; ++k)
        if (m_dwDevicePartitionStart[k] != 0)
            ++count;
    return count;
}

void XsrScheme::PartitionTableBuild()
{
    const uint32_t block_main_bytes = m_pages_per_blk * m_mainarea_sz_bytes;
    for (uint32_t k = 0; k < m_partition_num && k < kMaxPartitions; ++k) {
        uint32_t in_bytes = 0;
        SFValueGetPrivate(kTableFormatName, &in_bytes, m_partition_lines.table_format, m_file);
        m_PartTable[k][0] = m_dwDevicePartitionID[k];
        m_PartTable[k][1] = m_dwDevicePartitionAttribute[k];
        m_PartTable[k][2] = m_dwDevicePartitionStart[k];
        m_PartTable[k][3] = m_dwDevicePartitionLength[k];
        // Start and Length are byte values in this case and become whole blocks, fractions
        // dropped. With 64 pages of 2,048 main bytes a block has 131072, so a start of 262144
        // becomes block 2.
        if (in_bytes != 0) {
            m_PartTable[k][2] /= block_main_bytes;
            m_PartTable[k][3] /= block_main_bytes;
        }
    }
    m_PartTableEntries = m_partition_num;
}

void XsrScheme::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                            ImagePageInfo& ipi)
{
    uint32_t c = 0;
    PageGeometry g = PageGeometry::Small8;
    if (!ControlBlockRequested(blk, page, mode, data_p, ipi, c, g))
        return;
    if (g != PageGeometry::Large) {
        SmallControlPage(c, page, g, 2, 4, 0b11, mode, data_p);
        return;
    }
    // In the large geometry only control blocks 2 (unlocked) and 4 (locked, with the partition
    // page) have content, and only in pages 0 and 1. The 0xFF pages are common data for blocks 0
    // and 1 and per socket from block 2 on.
    if ((c != 2 && c != 4) || page >= 2) {
        GiveFF(c < 2 ? DATA_MODE_COMMON : DATA_MODE_PER_SOCKET, mode, data_p);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (page == 1)
            MapSectorPage(s, c == 2 ? kUnlockedMap : kLockedMap);
        else if (c == 2)
            AssembleTwoPages(s, kULOCKPCH, nullptr);
        else
            AssembleTwoPages(s, kLOCKPCHD, m_pControlPage[kPartitionPage][s]);
    }
    GiveBuffers(mode, data_p);
}
