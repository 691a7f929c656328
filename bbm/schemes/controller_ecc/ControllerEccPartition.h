// The partition template of the controller-ECC schemes ("Generic MPF NFC BBT
// ECC" 289, 291, 304 and "MPF DavinCi with Bbt" 318, and the schemes built
// on it), on the QMP partition engine.
//
// Up to 16 partitions from "QMP Partition n Start/End/Length" (n = 1 .. 16,
// all 48 features required), checked in order as they are read: End past
// the device, Start above End, Length above the size, Start not above the
// End of the slot before (used partitions fill slots 1, 2, 3 ...). Inside
// each partition every socket's bad blocks are skipped (PartitionMap, maps
// starting as the identity); blocks outside the partitions leave the job.
//
// "BBT Enabled" 0 turns the table on (note the sense; absent = 1, off; any
// other value is refused): the last partition is the table area. Its top
// Length blocks are in the job, the main table copy goes to the highest
// good block of the partition (logical block m_dev_blocks - 1) and the
// mirror copy to the next good block below it (logical m_dev_blocks - 2);
// the other blocks of the partition stay on themselves. A socket whose
// table area has no two good blocks, or whose table-area data would land on
// a bad block or on a block another logical block uses, is rejected with
// "Too many bad (%d) blocks in partition %d on DUT%d" and
// MisCompareReport(6, 1 << s, bad count, 0x4444). Page 0 of the two copies
// is built per socket (MtdBbtPattern, the scheme's layout and spare code),
// every other page is the image's.
//
// A scheme of the template gives its EccStyle: its name (the banner, the
// trace), its table layout and the code of a 512-byte sector, and a few
// print rules. It can also replace Initialize, PageDataGet and the scan
// hooks and reuse the steps below.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/MtdBbtPattern.h"
#include "bbm/schemes/partition/PartitionMap.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"

class ControllerEccPartition : public QmpPartitionEngine<16>, private PartitionMap::OwnPartition {
public:
    // The spare code of the 512-byte sector at `sector` into `code` (the
    // layout's code bytes, in the order they are stored).
    using SectorCode = void (*)(const unsigned char* sector, unsigned char* code);

    struct EccStyle {
        const char* name;             // class name: the banner's first word
        const MtdBbtPattern* table;   // null: the scheme writes no table
        SectorCode code = nullptr;    // null: no spare code
        // The first setting: "BBT Enabled" (default 1, only 0 and 1) for a
        // table scheme, another word of the scheme's own else.
        const char* setting = "BBT Enabled";
        uint32_t setting_default = 1;
        bool print_only_with_debug = false; // tables and maps printed only with debug messages on
        uint32_t adding_level = 2;          // "Adding B.Blk#" lines from this debug level on
        uint32_t not_used_level = 0;        // "--> Not used" lines from this debug level on
    };
    // The QMP style of the template's schemes: the "QMP" table, "DUT" in
    // the messages, the errors named after `file`.
    static constexpr Style TemplateStyle(const char* file)
    {
        return {file, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, false, false};
    }

    ControllerEccPartition(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const EccStyle& ecc);
    ~ControllerEccPartition() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // phys[s] = the socket's map entry; a block past the device raises 552
    // "Wrong Block # Passed In".
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    uint32_t GetNumBlocksPreProg() override;
    int GetPreProgBlock(unsigned long i, unsigned long* blk) override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

    void PrintPartitionTable(int s, uint32_t p);
    void PrintMappedBlocks(int s);
    // Exchanges the bytes i and i + 1 for every even i below `bytes`.
    static void SwapEndianBuff(unsigned char* buffer, uint32_t bytes);
    // The table is generated (the table scheme's "BBT Enabled" is 0).
    bool TableOn() const { return m_ecc_p->table != nullptr && m_dwBbtEnabled == 0; }

    // ---- Members after the QMP block ----
    unsigned char* m_TablePage_p[4];  // per socket index: m_page_sz_bytes of host memory
    uint32_t m_TableFoundMask;        // 0xFFFFFFFF from each scan's start on
    unsigned char* m_BadBlkInfo_p;    // m_dev_blocks bytes of host memory
    uint32_t m_dwNumParts;            // highest used slot (1 .. 16), 0 for none
    union {
        uint32_t m_dwBbtEnabled;      // table schemes: "BBT Enabled"
        uint32_t m_dwKernelBlock;     // "Kernel Block #" where the scheme has no table
    };
    uint32_t m_dwDebugMsg;            // "Debug Messages in Eventlog", 1 when absent

protected:
    // Steps of Initialize, in its order. A scheme may replace the reading
    // of the two settings and the check of the table's geometry.
    virtual void SettingsRead();
    void Banner();
    virtual void TableGeometryCheck();
    void BuffersAllocate();
    void PartitionsRead();
    // After the End check of a partition whose End is set, in this order:
    // End below Start, Size below Length, Start not above the End of the
    // slot before it (even an unused one), each 553.
    void PartitionCheck(uint32_t k) override;
    // Job list 1: every block out, then the first Length blocks of each used
    // partition (with the table on, the table partition's top Length blocks),
    // one commit.
    void SelectPartitionData();
    void MapsAllocate();
    void SpecialBBmarkBuild() override;
    PartitionMap::Table MapTable() override;

    // Builds socket s's table page for logical block blk (the main copy for
    // m_dev_blocks - 1, the mirror for m_dev_blocks - 2) in m_TablePage_p[s],
    // which holds the page's first bytes (0xFF or the image page).
    void TablePageBuild(int s, unsigned long blk);
    // The partition holding the table (with the table on).
    uint32_t TablePartition() const { return m_dwNumParts - 1; }
    // The maps of BadBlocksReadNotify: MapBlocks, then what a scheme adds.
    // True when the host refused a rejection.
    virtual bool MapPartitions();
    // Block b is in socket index s's bad-block list.
    bool ListedBad(int s, uint32_t b) const;

    const EccStyle* m_ecc_p;
    PartitionMap::Fill m_fill[16]; // per partition, as MapTable hands them on

private:
    // The table partition, mapped by the template itself.
    bool Map(int s, uint32_t j, uint32_t bad, uint32_t* map, bool& refused) override;
    bool Reject(int s, uint32_t j, uint32_t bad) override;
};
