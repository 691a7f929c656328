// XsrScheme: the XSR layouts on the GBBM machinery (GbbmScheme.h) whose
// partition table comes from "Partition <n> ID", "Partition <n> Attribute",
// "Partition <n> Start" and "Partition <n> Length" for n = 1 to 31, the first
// missing feature ending the list, and whose table entries are divided by
// the block's main-area bytes when "Partition Table Format start size" is
// nonzero (a Start and Length given in bytes).
//
// Six control blocks (the GBBM 2.2 form): what they carry, c the control
// index, 0xFF the erased page (mode 0 where the engine may skip it):
//   512 words         c 2 the unlocked page control block, c 4 the locked one
//                     (GbbmScheme::SmallControlPage); c 3, 5 0xFF; c 0, 1
//                     0xFF in mode 0
//   1,024 (16-bit)    c 2: page 0 ULOCKPCH in sectors 0-1 (0xFF in 2-3),
//   or 2,048 words    page 1 the unlocked map; c 4: page 0 LOCKPCHD and the
//                     partition page, page 1 the locked map; later pages
//                     0xFF; records copied from each sector's page, no codes
#pragma once

#include "bbm/schemes/samsung_gbbm/GbbmScheme.h"

class XsrScheme : public GbbmScheme {
public:
    struct PartitionLines {
        unsigned short first_feature; // the partition features (a count that does not fit)
        unsigned short table_format;  // "Partition Table Format start size"
    };

    XsrScheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, uint32_t control_blocks,
              const ControlPageForm& form, const PartitionLines& partition_lines);

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // Reads the partitions up to the first missing feature, posts how many
    // and the last one, and sets m_partition_num.
    void InitializePartInfo();

    static const char* const kTableFormatName; // "Partition Table Format start size"
    uint32_t m_partition_num = 0;

protected:
    // The entries written from `read` partitions read: 1 + those with a
    // nonzero Start.
    virtual uint32_t PartitionCount(uint32_t read) const;
    // After partition k's four values are read.
    virtual void PartitionRead(uint32_t) {}
    void PartitionTableBuild() override;
    // Page 1 of a large map block: the map's sector page.
    virtual unsigned char* MapSectorPage(int s, uint32_t map) { return AssembleMapPage(s, map); }

    const PartitionLines& m_partition_lines;
};
