// The EFS layout, written once for the three EFS schemes: the image holds a
// boot/code part in its first blocks, then padding blocks without data, then
// the file-system part from the image block "EFS: Image Start block" on. The
// boot/code part goes to the device from block 0, the file-system part from
// the device block "EFS: Device Start block", each skipping every socket's
// own bad blocks, so that the file system always starts at its fixed block.
//
//   "Qualcomm MSM6100 EFS style" (9)   BBMgr_QualcommEFS      padding unmapped
//   "Qualcomm MSM6280 EFS style" (56)  BBMgr_Qualcomm6280EFS  checks of its own
//   "Qualcomm MSM EFS Skip" (43)       BBMgr_QualcommSkipEFS  padding placed
//
// What the engine does
//   Initialize         BadBlockMgr::Initialize; the three features (absent:
//                      1023, 1023, 900); the layout checks (553); the four
//                      maps (m_dev_blocks entries of host memory, once); the
//                      padding image blocks leave job list 1 (no commit).
//   BlockNumTranslate  map lookup per socket. 0xFFFFFFFF: no physical block
//                      (unmapped padding, or before the first scan). A block
//                      whose part runs past the device end raises 40, as the
//                      skip translation does.
//   NumBlocksProgGet   BBMgr_Skip's: the file-system part runs up to it.
//
// A scheme's BadBlocksReadNotify is CheckAndMap with its check set and its
// padding rule. The engine's destructor prints nothing; each class prints
// its own "<class>: dtor\n" before "BBMgr_Qualcomm: dtor\n".
#pragma once

#include <cstdint>
#include <vector>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

class EfsPartitionEngine : public BBMgr_Qualcomm {
public:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
    static constexpr uint32_t kDefaultFsStart = 1023;
    static constexpr uint32_t kDefaultBootSize = 900;

    // `file`: the source name of the scheme's raises, static storage.
    EfsPartitionEngine(BB_SCHEME_CTOR_PARAMS, const char* file);
    ~EfsPartitionEngine() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;

    // ---- Members, in this order ----
    uint32_t m_dwImageFsStart;  // "EFS: Image Start block"
    uint32_t m_dwDeviceFsStart; // "EFS: Device Start block"
    uint32_t m_dwPadBlks;       // device blocks for the bad blocks before the FS start
    uint32_t m_dwBootSize;      // "EFS: Boot/Code Partition Size"
    const char* m_pDeviceStartName;
    const char* m_pImageStartName;
    const char* m_pBootSizeName;
    SocketBlockMaps::Maps m_dwBlockMap; // per socket index: m_dev_blocks entries of host memory

protected:
    // Which socket checks follow the BadBlockMgr defaults.
    enum class Checks {
        kFsStartGood, // too many listed; FS start block bad; padding short (9)
        kReserved,    // listed beyond the maximum or the padding; padding short (56)
        kPlain,       // too many listed; padding short (43)
    };
    // Where the padding image blocks go.
    enum class Padding {
        kUnmapped, // nowhere (9, 56)
        kPlaced,   // behind the boot/code part, up to the FS start (43)
    };

    // The BadBlockMgr checks, then the scheme's: each socket's first failing
    // check is posted and reported. The maps are rebuilt when no report was
    // declined. True when one was (the engine then stops).
    bool CheckAndMap(Checks checks, Padding padding);

private:
    // Maps socket index s; a padding block with no room before the file
    // system is added to `left_out` (its logical number).
    void MapSocket(int s, Padding padding, std::vector<uint32_t>& left_out);

    const char* m_file;
};
