// "Palm MultiPartition" (unique ID 93): three fixed partitions, boot code
// from block 0, tokens from "PMP: Tokens Parition Physical Block starts", the
// OS image from "PMP: OS Image Parition Physical Block starts" to the end.
// The boot-code and tokens partitions end with reserves set by the host,
// which absorb their own bad blocks, so that the next partition always starts
// at its fixed block; the OS image uses the device's reserve at its end. The
// translation is worked out on every call from the bad-block lists; the
// reserve blocks themselves, deselected at Initialize, all translate to the
// highest block good on every socket.
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "include/Kernel.h"

class BBMgr_PalmMP : public BadBlockMgr {
public:
    BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_PalmMP() override { kern::dbg_printf("BBMgr_PalmMP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_PalmMP>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    // ---- Members, in this order ----
    uint32_t m_dwBootCodeMaxBB = 0;        // reserve at the end of the boot-code partition
    uint32_t m_dwTokensMaxBB = 0;          // reserve at the end of the tokens partition
    uint32_t m_dwTokensPhyStartBlock = 0;  // first block of the tokens partition
    uint32_t m_dwOSImagePhyStartBlock = 0; // first block of the OS-image partition

private:
    bool IsReserve(unsigned long blk) const;
    bool ListedOnAnySocket(uint32_t blk) const;
};

BB_SCHEME_REGISTER("Palm MultiPartition", 93, "..\\BBMgr_Palm_MultiPartition", BBMgr_PalmMP::Construct);

BBMgr_PalmMP::BBMgr_PalmMP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    kern::dbg_printf("BBMgr_PalmMP: contruct\n");
}

void BBMgr_PalmMP::Initialize()
{
    BadBlockMgr::Initialize();

    FlashProgAPI* api = m_flash_prog_api_p;
    const struct {
        const char* name;
        uint32_t* value;
        const char* missing;
    } features[] = {
        {"PMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {"PMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {"PMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {"PMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
         "Missed PMP: OS Image Parition Physical Block starts'"},
    };
    for (const auto& f : features) {
        if (!api->SFValueGet(f.name, f.value)) {
            api->ExceptionThrow(553, __LINE__, _BBFileName, f.missing);
            return;
        }
    }

    if (m_dwBootCodeMaxBB > m_dwTokensPhyStartBlock) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        return;
    }
    // Signed: an OS image starting at or before the tokens would otherwise
    // wrap the tokens partition's size into a huge one.
    if (int64_t{m_dwTokensMaxBB} >= int64_t{m_dwOSImagePhyStartBlock} - m_dwTokensPhyStartBlock) {
        api->ExceptionThrow(553, __LINE__, _BBFileName,
                            "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        return;
    }
    // The partitions must lie on the device: the reserves deselected below
    // are sectors of the job lists, which end with the device.
    if (m_dwOSImagePhyStartBlock > m_dev_blocks) {
        api->ExceptionThrow(553, __LINE__, _BBFileName, "ERROR: m_dwOSImagePhyStartBlock>m_dev_blocks");
        return;
    }

    for (uint32_t b = m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB; b < m_dwTokensPhyStartBlock; ++b)
        api->SectorSelSet(1, b, 0);
    for (uint32_t b = m_dwOSImagePhyStartBlock - m_dwTokensMaxBB; b < m_dwOSImagePhyStartBlock; ++b)
        api->SectorSelSet(1, b, 0);
    api->SectorSelCommit(0, 0, 0);

    kern::dbg_printf("BBMgr_PalmMP::Initialize ()\n");
    kern::dbg_printf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                     static_cast<int>(m_dwTokensMaxBB), static_cast<int>(m_dwTokensPhyStartBlock),
                     static_cast<int>(m_dwOSImagePhyStartBlock));
}

uint32_t BBMgr_PalmMP::NumBlocksProgGet()
{
    // Unsigned, as the device's count less its reserve plus the partitions'.
    const uint32_t usable = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

bool BBMgr_PalmMP::IsReserve(unsigned long blk) const
{
    const uint64_t b = blk;
    return (uint64_t{m_dwTokensPhyStartBlock} - m_dwBootCodeMaxBB <= b && b < m_dwTokensPhyStartBlock) ||
           (uint64_t{m_dwOSImagePhyStartBlock} - m_dwTokensMaxBB <= b && b < m_dwOSImagePhyStartBlock);
}

bool BBMgr_PalmMP::ListedOnAnySocket(uint32_t blk) const
{
    for (int s = 0; s < kMaxSockets; ++s)
        if (SocketChecks::ListedIn(*this, s, blk, blk) != 0)
            return true;
    return false;
}

void BBMgr_PalmMP::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (IsReserve(blk)) {
        int64_t p = int64_t{m_dev_blocks} - 1;
        while (p >= 0 && ListedOnAnySocket(static_cast<uint32_t>(p)))
            --p;
        // No block good on every socket at or above the programming range
        // (none at all included).
        if (p < 0 || int64_t{NumBlocksProgGet()} > p) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                               "Too many BadBlocks ERROR: Please use another chip to load!");
            return;
        }
        for (int s = 0; s < kMaxSockets; ++s)
            phys[s] = static_cast<unsigned long>(p);
        return;
    }
    const uint64_t start = blk < m_dwTokensPhyStartBlock    ? 0
                           : blk < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                            : m_dwOSImagePhyStartBlock;
    for (int s = 0; s < kMaxSockets; ++s) {
        // Push the block past the socket's bad blocks from the partition's
        // start on, counting again over the blocks each push passes.
        uint64_t b = blk;
        uint64_t lo = start;
        uint32_t c = 0;
        do {
            c = SocketChecks::ListedIn(*this, s, lo, b);
            lo = b + 1;
            b += c;
        } while (c != 0);
        if (b >= m_dev_blocks) {
            m_flash_prog_api_p->ExceptionThrow(40, __LINE__, _BBFileName, nullptr);
            return;
        }
        phys[s] = static_cast<unsigned long>(b);
    }
}

bool BBMgr_PalmMP::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool declined = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        const int dut = static_cast<int>(SocketNumChange(s + 1));
        const uint32_t in_boot = SocketChecks::ListedIn(*this, s, 0, m_dwTokensPhyStartBlock);
        // The tokens start counts against the boot code, as the users know
        // it, and against the tokens as well: the tokens' translation skips
        // it, so leaving it out here would let the last tokens block land on
        // the OS image's first block.
        const uint32_t in_tokens =
            SocketChecks::ListedIn(*this, s, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
        if (SocketChecks::TooManyListed(*this, s, declined))
            continue;
        if (in_boot > m_dwBootCodeMaxBB)
            declined |= SocketChecks::Reject(*this, s, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                                             static_cast<int>(in_boot), dut);
        else if (in_tokens > m_dwTokensMaxBB)
            declined |= SocketChecks::Reject(*this, s, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                                             static_cast<int>(in_tokens), dut);
    }
    return declined;
}
