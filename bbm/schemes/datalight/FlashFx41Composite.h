// The composite schemes that split one device between a front scheme and a
// FlashFX Pro 4.1 volume ("Datalight FlashFX Pro 4.1", 210), both built
// through the registry and driven by the composite: the Monahans and
// FlashFX 4.1 mix (236, front "Monahans BBM" 108 on blocks 0 to M - 1, the
// volume from M to the device's last R blocks) and the multiple-partition
// one (279, front "Qualcomm Multiple Partition v2.1" 115 up to its last
// partition, whose start F begins the volume, to the device's end).
//
// The volume is a device of its own to the inner 210: its block 0 is the
// composite's block `first` (M or F). With n its NumBlocksProgGet, the
// composite's blocks first + n - 2 and first + n - 1 are its block-map
// blocks; page 0 of each carries the FlashFX marker FF FF 8A 0C 13 0F BB BB
// at spare bytes 0 to 7 (written into 210's own map buffers). Every other
// page comes from the front scheme with the composite's block number.
//
// The composite and both inner objects live in the frame's pool; the inner
// ones are destroyed in the reverse order of their construction, so that
// each DeleteObj releases its own object.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

struct FlashFx41Split {
    // The source lines of the composite's errors.
    struct Lines {
        unsigned short unsupported, no_name, not_constructed; // Construct
        unsigned short page_size;                             // Initialize
        unsigned short front_missing, fx41_missing;           // Initialize
        unsigned short page_range, page_over, translate;
    };
    const char* file;
    Lines lines;
    uint32_t front_id;         // 108 or 115
    const char* front_missing; // "... not contructed" of the front scheme
    // The front scheme learns of every bad block of the device (236), or
    // only of those below the volume (279).
    bool front_sees_all;
    // The device's on-chip ECC from the volume on (236), or never (279).
    bool volume_on_chip_ecc;
};

class FlashFx41Composite : public BadBlockMgr {
public:
    FlashFx41Composite(BB_SCHEME_CTOR_PARAMS, const FlashFx41Split& split);
    ~FlashFx41Composite() override;

    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    int ReportBadBlock(unsigned short socket_mask, unsigned long blk) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int blk) override;

    // Builds the scheme of unique ID `id` from `record` through the
    // registry; 553 from the composite when there is none.
    BadBlockMgr* Construct(BB_SCHEME_PARAMS* record, int id);

    // ---- Members added, in this order ----
    BadBlockMgr* m_front_bbm_p = nullptr; // inner 108 or 115
    BadBlockMgr* m_fx41_bbm_p = nullptr;  // inner 210
    uint32_t m_first = 0;                 // the volume's first block: M or F
    uint32_t m_volume_end = 0;            // past its last block: m_dev_blocks - R, or m_dev_blocks
    uint32_t m_data_offset_blks = 0;      // O (279): its data blocks lie O blocks up

protected:
    // The rest of Initialize once the split is known (first block, end of
    // the volume, data offset): the records' checks, the inner schemes built
    // where missing, initialised in order, and the map blocks selected.
    // `feature` names the setting a split that does not fit is blamed on.
    void InnerSchemesSetUp(const char* feature);
    // The volume's block-map blocks, in the composite's numbering.
    uint32_t MapBlock() const;
    // The inner 210's count of programmable blocks.
    uint32_t VolumeBlocks();

    const FlashFx41Split& m_split;

private:
    BB_SCHEME_PARAMS Record(uint32_t dev_blocks, uint32_t img_blocks) const;
};
