#include "bbm/schemes/partition/EfsPartitionEngine.h"

#include <algorithm>
#include <vector>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"

namespace {

const char* const kDeviceStartName = "EFS: Device Start block";
const char* const kImageStartName = "EFS: Image Start block";
const char* const kBootSizeName = "EFS: Boot/Code Partition Size";

} // namespace

EfsPartitionEngine::EfsPartitionEngine(BB_SCHEME_CTOR_PARAMS, const char* file)
    : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS),
      m_dwImageFsStart(kDefaultFsStart),
      m_dwDeviceFsStart(kDefaultFsStart),
      m_dwPadBlks(0),
      m_dwBootSize(kDefaultBootSize),
      m_pDeviceStartName(kDeviceStartName),
      m_pImageStartName(kImageStartName),
      m_pBootSizeName(kBootSizeName),
      m_dwBlockMap{},
      m_file(file)
{
}

EfsPartitionEngine::~EfsPartitionEngine() { SocketBlockMaps::Release(*this, m_dwBlockMap); }

void EfsPartitionEngine::Initialize()
{
    BadBlockMgr::Initialize();

    FlashProgAPI* api = m_flash_prog_api_p;
    m_dwDeviceFsStart = kDefaultFsStart;
    m_dwImageFsStart = kDefaultFsStart;
    m_dwBootSize = kDefaultBootSize;
    api->SFValueGet(m_pDeviceStartName, &m_dwDeviceFsStart);
    api->SFValueGet(m_pImageStartName, &m_dwImageFsStart);
    api->SFValueGet(m_pBootSizeName, &m_dwBootSize);

    if (m_dwImageFsStart > m_dwDeviceFsStart) {
        api->ExceptionThrow(553, __LINE__, m_file, "Device FS start is less than the Image FS start.");
        return;
    }
    // The maps hold m_dev_blocks entries and the padding count is a
    // difference: a file system starting beyond the device, or a boot/code
    // part reaching into the image's file-system part, would write outside
    // the maps or wrap the padding into a huge reserve.
    if (m_dwDeviceFsStart >= m_dev_blocks) {
        RaiseF(553, __LINE__, m_file, "%s %u is beyond the device's last block %u.", m_pDeviceStartName,
               m_dwDeviceFsStart, m_dev_blocks - 1);
        return;
    }
    if (m_dwBootSize > m_dwImageFsStart) {
        RaiseF(553, __LINE__, m_file, "%s %u runs past the %s %u.", m_pBootSizeName, m_dwBootSize, m_pImageStartName,
               m_dwImageFsStart);
        return;
    }
    m_dwPadBlks = m_dwDeviceFsStart - m_dwBootSize;

    // No physical block until the next scan has mapped the layout read now.
    SocketBlockMaps::Allocate(*this, m_dwBlockMap, m_file);
    for (uint32_t* map : m_dwBlockMap)
        if (map)
            std::fill_n(map, m_dev_blocks, kNoBlock);

    // The padding holds no data.
    for (uint32_t b = m_dwBootSize; b < m_dwImageFsStart; ++b)
        api->SectorSelSet(1, b, 0);
}

void EfsPartitionEngine::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_file, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t b = m_dwBlockMap[s][blk];
        if (b != kNoBlock && b >= m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_file, nullptr);
            return;
        }
        phys[s] = b;
    }
}

bool EfsPartitionEngine::CheckAndMap(Checks checks, Padding padding)
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;

    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t n = m_bad_blk_listed[s];
        const int dut = static_cast<int>(SocketNumChange(s + 1));
        if (checks == Checks::kReserved) {
            if (n > m_blk_bad_max || n > m_dwPadBlks) {
                declined |= SocketChecks::Reject(*this, s, "Reserved block array too small, need:%d blocks on DUT%d \n",
                                                 static_cast<int>(n), dut);
                continue;
            }
        } else if (SocketChecks::TooManyListed(*this, s, declined)) {
            continue;
        }
        if (checks == Checks::kFsStartGood &&
            SocketChecks::ListedIn(*this, s, m_dwDeviceFsStart, m_dwDeviceFsStart) != 0) {
            declined |= SocketChecks::Reject(*this, s, "Device FS Start block is bad on DUT %d.", dut);
            continue;
        }
        if (SocketChecks::ListedIn(*this, s, 0, m_dwDeviceFsStart) > m_dwPadBlks)
            declined |= SocketChecks::Reject(
                *this, s, "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(m_dwPadBlks), dut);
    }
    if (declined)
        return true;
    std::vector<uint32_t> left_out;
    for (int s = 0; s < kMaxSockets; ++s)
        MapSocket(s, padding, left_out);
    // A padding block with no room before the file system leaves the erase
    // list (by its logical number, once for each socket where that happens),
    // unless the block of that number carries boot/code or file-system data
    // on some socket: the erase of the whole device goes by block number, and
    // such a block must be erased before it is programmed.
    if (!left_out.empty()) {
        std::vector<uint8_t> carries(m_dev_blocks, 0);
        const uint32_t count = std::min(NumBlocksProgGet(), m_dev_blocks);
        for (const uint32_t* map : m_dwBlockMap) {
            if (map == nullptr)
                continue;
            for (uint32_t logical = 0; logical < count; ++logical) {
                const bool data = logical < m_dwBootSize || logical >= m_dwImageFsStart;
                if (data && map[logical] < m_dev_blocks)
                    carries[map[logical]] = 1;
            }
        }
        for (uint32_t logical : left_out)
            if (!carries[logical])
                m_flash_prog_api_p->SectorSelSet(0, logical, 0);
    }
    return false;
}

// The socket's list is in ascending block order, as the engine reports it.
// k walks it: the boot/code part and the padding skip the entries they meet,
// and the file-system part goes on from there.
void EfsPartitionEngine::MapSocket(int s, Padding padding, std::vector<uint32_t>& left_out)
{
    uint32_t* map = m_dwBlockMap[s];
    if (map == nullptr)
        return; // no Initialize before the scan: nothing to map into
    std::fill_n(map, m_dev_blocks, kNoBlock);
    const BadBlkTable* list = m_bad_blk_list_p[s];
    const uint32_t n = list ? m_bad_blk_listed[s] : 0;
    // Physical blocks past the device keep a value at or above m_dev_blocks,
    // so that their translation raises instead of addressing a block the
    // device does not have.
    auto entry = [](uint64_t b) { return static_cast<uint32_t>(std::min<uint64_t>(b, kNoBlock - 1)); };

    uint64_t b = 0;
    uint32_t k = 0;
    uint32_t logical = 0;
    for (; logical < m_dwBootSize; ++logical) {
        while (k < n && list[k].dwBlkNum == b) {
            ++b;
            ++k;
        }
        map[logical] = entry(b);
        ++b;
    }
    for (; logical < m_dwImageFsStart; ++logical) {
        if (padding == Padding::kUnmapped)
            continue; // stays kNoBlock
        while (k < n && list[k].dwBlkNum == b && b < m_dwDeviceFsStart) {
            ++b;
            ++k;
        }
        if (b >= m_dwDeviceFsStart) {
            // No room before the file system: the padding block is left out,
            // and the erase list no longer holds it.
            left_out.push_back(logical);
        } else {
            map[logical] = entry(b);
        }
        ++b;
    }
    b = m_dwDeviceFsStart;
    const uint32_t count = std::min(NumBlocksProgGet(), m_dev_blocks);
    for (; logical < count; ++logical) {
        for (uint32_t j = k; j < n; ++j) {
            if (list[j].dwBlkNum == b) {
                k = j;
                while (k < n && list[k].dwBlkNum == b) {
                    ++b;
                    ++k;
                }
                break;
            }
        }
        map[logical] = entry(b);
        ++b;
    }
}
