#include "bbm/schemes/imx/ImxBootPartition.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/imx/ImxCodes.h"
#include "bbm/schemes/imx/ImxMapTrace.h"
#include "bbm/schemes/partition/SocketChecks.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {
// The partitions that keep their blocks in place: the first always, the
// second while DBBT pages are created.
constexpr uint32_t kBootPartitions = 2;
} // namespace

ImxBootPartition::ImxBootPartition(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, qmp, variant.ecc),
      m_boot(*this, qmp.file, variant.ecc.name),
      m_variant_p(&variant)
{
    std::fill(std::begin(m_Signature), std::end(m_Signature), 0xFF);
}

ImxBootPartition::~ImxBootPartition()
{
    const uint32_t freed = m_boot.Release();
    PostF("IMX28 dtor %x", freed);
    kern::dbg_printf("%s: dtor\n", m_variant_p->ecc.name);
}

// ---------------------------------------------------------------------------
// Initialize
// ---------------------------------------------------------------------------

void ImxBootPartition::Initialize()
{
    SettingsRead();
    BootSettingsRead();
    PostF("%s built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", m_variant_p->build_name,
          m_variant_p->build_date, __TIME__, static_cast<int>(m_dwFwStart), m_dwFcbCopies, m_dwDbbtCopies,
          m_dwDbbtCreate, static_cast<int>(m_dwChipIdProg), static_cast<int>(m_dwChipIdSector),
          static_cast<int>(m_dwDebugMsg));
    if (m_variant_p->starting_page)
        PostF("iMX DBBT Starting Page #: %d", static_cast<int>(m_dwDbbtStartPage));
    BadBlockMgr::Initialize();
    BootSettingsCheck();
    Init_BCH_8bits_m13();
    BuffersAllocate();
    m_boot.Allocate();
    if (m_dwDbbtCreate)
        m_boot.TemplateLoad(m_dwFcbCopies);
    PartitionsRead();
    if (m_variant_p->attributes)
        PartitionTable::Read(*this, "QMP", 1, kPartitions, {{"Attribute", m_dwPartAttr}}, __LINE__, m_style_p->file);
    m_dwDbbtLimit = m_dwDbbtLastPart >= 1 ? m_dwPartEnd[m_dwDbbtLastPart - 1] : 0xFFFFFFFFu;
    SelectBootData();
    MapsAllocate();
    if (m_SpecialBBmark_p == nullptr)
        SpecialBBmarkBuild();
}

void ImxBootPartition::BootSettingsRead()
{
    FlashProgAPI* host = m_flash_prog_api_p;
    m_dwFwStart = 8;
    host->SFValueGet("iMX FW Starting Block #", &m_dwFwStart);
    m_dwDbbtCreate = 0;
    host->SFValueGet("iMX DBBT Create?", &m_dwDbbtCreate);
    m_dwFcbCopies = 4;
    host->SFValueGet("iMX FCB Copies", &m_dwFcbCopies);
    m_dwDbbtCopies = 4;
    host->SFValueGet("iMX DBBT Copies (if enabled)", &m_dwDbbtCopies);
    m_dwDbbtLastPart = 0;
    host->SFValueGet("iMX DBBT last partition included in DBBT", &m_dwDbbtLastPart);
    m_dwChipIdProg = 0;
    host->SFValueGet("ChipID-Programming", &m_dwChipIdProg);
    m_dwChipIdSector = 4096;
    host->SFValueGet("ChipID-Sector", &m_dwChipIdSector);

    // The host keeps its text: the signature is copied, at most its 32
    // bytes, the rest 0x00; without the feature it stays erased.
    std::fill(std::begin(m_Signature), std::end(m_Signature), 0xFF);
    const char* text = nullptr;
    if (host->SFTextGet("SIGNATURE", &text) && text != nullptr) {
        std::fill(std::begin(m_Signature), std::end(m_Signature), 0x00);
        for (uint32_t i = 0; i < ImxBootBlocks::kSignatureBytes && text[i] != '\0'; ++i)
            m_Signature[i] = static_cast<uint8_t>(text[i]);
    }
    if (m_Signature[0] != 0xFF) {
        PostF("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", static_cast<int>(m_dwChipIdSector),
              m_Signature[0], m_Signature[1], m_Signature[2], m_Signature[30]);
        if (m_dwChipIdProg != 0)
            m_dwChipIdProg = 2;
    }
    if (m_variant_p->starting_page) {
        m_dwDbbtStartPage = 0;
        host->SFValueGet("iMX DBBT Starting Page #", &m_dwDbbtStartPage);
    }
}

void ImxBootPartition::BootSettingsCheck()
{
    const char* file = m_style_p->file;
    if (!ImxBootBlocks::PageFits(m_page_sz_bytes)) {
        RaiseF(553, __LINE__, file,
               "Page size of %u bytes is too small for the i.MX boot pages (FCB, DBBT and chip ID in 512-byte chunks "
               "with their BCH parity)",
               m_page_sz_bytes);
        return;
    }
    if (m_dwDbbtLastPart > kPartitions) {
        RaiseF(553, __LINE__, file, "\"iMX DBBT last partition included in DBBT\" is %u, but there are only %u partitions",
               m_dwDbbtLastPart, kPartitions);
        return;
    }
    if (ChipIdOn() && m_dwChipIdSector >= m_dev_blocks)
        RaiseF(553, __LINE__, file, "\"ChipID-Sector\" %u lies beyond the device's %u blocks", m_dwChipIdSector,
               m_dev_blocks);
}

// Job list 1: every block out, then the data of each used partition and,
// with chip-ID programming on, the chip-ID block; one commit.
void ImxBootPartition::SelectBootData()
{
    DeselectAll();
    for (uint32_t p = 0; p < m_dwNumParts; ++p)
        if (IsPartitionUsed(p))
            SelectRun(m_dwPartStart[p], m_dwPartLength[p]);
    if (ChipIdOn()) {
        m_flash_prog_api_p->SectorSelSet(1, m_dwChipIdSector, 1);
        PostF("iMX28 - Enabled CHIP_ID Block: %d", static_cast<int>(m_dwChipIdSector));
    }
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
}

uint32_t ImxBootPartition::NumBlocksProgGet()
{
    if (ChipIdOn() && m_dwChipIdSector >= m_dev_blocks)
        return m_dwChipIdSector + 1;
    return m_dev_blocks;
}

// ---------------------------------------------------------------------------
// The maps
// ---------------------------------------------------------------------------

PartitionMap::Table ImxBootPartition::MapTable()
{
    PartitionMap::Table t = ControllerEccPartition::MapTable();
    m_fill[0] = PartitionMap::Fill::InPlace;
    m_fill[1] = m_dwDbbtCreate ? PartitionMap::Fill::InPlace : PartitionMap::Fill::Up;
    return t;
}

bool ImxBootPartition::MapPartitions()
{
    const bool refused = MapBlocks();
    for (int s = 0; s < kMaxSockets; ++s) {
        const int socket = static_cast<int>(SocketNumChange(s + 1));
        const uint32_t* map = m_dwBlockMap[s];
        for (uint32_t p = 0; p < m_dwNumParts && map; ++p) {
            if (!IsPartitionUsed(p) || m_dwPartEnd[p] >= m_dev_blocks)
                continue;
            if (m_fill[p] == PartitionMap::Fill::InPlace) {
                if (p == 0 || m_dwDebugMsg == 0 || m_bad_blk_list_p[s] == nullptr)
                    continue;
                for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
                    const uint32_t b = m_bad_blk_list_p[s][k].dwBlkNum;
                    if (b >= m_dwPartStart[p] && b <= m_dwPartEnd[p])
                        PostF("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d", socket,
                              static_cast<int>(p), static_cast<int>(k + 1), static_cast<int>(b),
                              static_cast<int>(map[b]), static_cast<int>(m_dwPartEnd[p]));
                }
            } else if (m_dwDebugMsg > 1 && p + 1 < m_dwNumParts) {
                PostRelocation(*this, s, p);
            }
        }
    }
    return refused;
}

bool ImxBootPartition::BadBlocksReadNotify()
{
    if (m_bMixedRefused)
        return true;
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool refused = MapPartitions();
    m_boot.JobFlagsClear();
    m_boot.DbbtDrop();
    if (m_dwDbbtCreate)
        refused |= DbbtPagesBuild();
    if (m_dwDebugMsg > 1) {
        const unsigned active = ActiveSocketMask();
        for (int s = kMaxSockets; s-- > 0;) {
            if (!(active & (1u << s)))
                continue;
            for (uint32_t p = 0; p < m_dwNumParts; ++p)
                PrintPartitionTable(s, p);
            PrintMappedBlocks(s);
        }
    }
    return refused;
}

bool ImxBootPartition::DbbtPagesBuild()
{
    bool refused = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t blocks[ImxBootBlocks::kListMax];
        uint32_t count = 0;
        const BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t k = 0; list && k < m_bad_blk_listed[s]; ++k) {
            if (list[k].dwBlkNum > m_dwDbbtLimit)
                continue;
            if (count < ImxBootBlocks::kListMax)
                blocks[count] = list[k].dwBlkNum;
            ++count;
        }
        if (m_boot.DbbtBuild(s, blocks, count))
            continue;
        refused |= SocketChecks::Reject(*this, s, "DBBT of DUT%d: %u bad blocks do not fit its list page (%u at most)",
                                        static_cast<int>(SocketNumChange(s + 1)), count, ImxBootBlocks::kListMax);
    }
    return refused;
}

// ---------------------------------------------------------------------------
// Page data
// ---------------------------------------------------------------------------

void ImxBootPartition::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                   ImagePageInfo& ipi)
{
    const bool image = ipi.data_kind == IMG_KIND_BUFFER;
    mode = DATA_MODE_COMMON;
    if (ChipIdOn() && blk == m_dwChipIdSector && image) {
        // The chip-ID sector is one page of the host's: every page of the
        // block is taken from it.
        const uint64_t window = ipi.end_data_p >= ipi.beg_data_p ? uint64_t(ipi.end_data_p - ipi.beg_data_p) + 1 : 0;
        if (window > m_page_sz_bytes) {
            ExcErrorMsg(32, __LINE__, m_style_p->file, "assert failed: img_page_sz <= m_page_sz_bytes");
            return;
        }
        // A shorter window would be read past its end.
        if (window < m_page_sz_bytes) {
            ExcErrorMsg(32, __LINE__, m_style_p->file, "assert failed: img_page_sz >= m_page_sz_bytes");
            return;
        }
        if (ipi.num_blks != 1) {
            ExcErrorMsg(32, __LINE__, m_style_p->file, "assert failed: img_page_info.num_sectors == 1");
            return;
        }
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = ipi.beg_data_p;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        mode = DATA_MODE_COMMON;
    }

    // A block whose physical block is bad on a socket gets nothing there.
    unsigned withheld = 0;
    if (blk < m_dev_blocks && m_dwBlockMap[0] != nullptr)
        for (int s = 0; s < kMaxSockets; ++s)
            if (m_dwBlockMap[s][blk] < m_dev_blocks && ListedBad(s, m_dwBlockMap[s][blk]))
                withheld |= 1u << s;

    if (blk < m_dwFwStart) {
        if (blk == 0 && page == 0 && image)
            m_boot.FcbCheck(data_p[0], blk, page);
        if (m_dwDbbtCreate && InDbbtArea(blk) &&
            (page == ImxBootBlocks::kHeaderPage || page == ImxBootBlocks::kListPage)) {
            mode = DATA_MODE_PER_SOCKET;
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] = page == ImxBootBlocks::kHeaderPage ? m_boot.Header(s) : m_boot.List(s);
        }
    } else if (ChipIdOn() && blk == m_dwChipIdSector && page == 0 && m_boot.FcbValid() && image) {
        ChipIdPages(blk, page, ActiveSocketMask() & ~withheld, mode, data_p);
    }

    if (withheld == 0)
        return;
    if (mode == DATA_MODE_COMMON)
        for (int k = 1; k < kMaxSockets; ++k)
            data_p[k] = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(withheld & (1u << s)))
            continue;
        data_p[s] = nullptr;
        if (m_dwDebugMsg != 0 && page == 0)
            PostF("PageDataGet-Device bad block igored DUT %x block: %x", static_cast<unsigned>(SocketNumChange(s + 1)),
                  static_cast<unsigned>(blk));
    }
}

void ImxBootPartition::ChipIdPages(unsigned long blk, unsigned long page, unsigned sockets, DATA_MODE_E& mode,
                                   unsigned char** data_p)
{
    const unsigned char* image = data_p[0];
    const uint32_t bytes = m_page_sz_bytes;
    PostF("CHIP-ID - blk: %d %d %x %x %x", static_cast<int>(blk), static_cast<int>(page), image[0], image[1],
          image[2]);
    if (mode == DATA_MODE_COMMON)
        for (int k = 1; k < kMaxSockets; ++k)
            data_p[k] = data_p[0];
    mode = DATA_MODE_PER_SOCKET;
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* out = m_TablePage_p[s];
        if (!(sockets & (1u << s)) || out == nullptr)
            continue;
        const bool moved = ImxBootBlocks::ChipIdFill(out, bytes, image, m_Signature);
        if (moved) {
            PostF("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", static_cast<int>(blk),
                  static_cast<int>(page), static_cast<int>(kImxMetadataBytes), out[10], out[11], out[12], out[13]);
            if (m_boot.ChipIdLineDue()) {
                const unsigned char* c = out + ImxChunkParityOffset(0);
                PostF("CID B:%d P:%d d: %2X %2X %2X %2X  ECC: %2X %2X %2X %2X", static_cast<int>(blk),
                      static_cast<int>(page), out[10], out[11], out[12], out[13], c[0], c[1], c[2], c[3]);
            }
        }
        if (m_dev_word_size == 2)
            SwapEndianBuff(out, bytes);
        data_p[s] = out;
    }
}

// ---------------------------------------------------------------------------
// Scan: the DBBT read back
// ---------------------------------------------------------------------------

int ImxBootPartition::BBMDisturbBlankCheck() { return 1; }

int ImxBootPartition::BB_InitialHandleBBMark()
{
    ControllerEccPartition::BB_InitialHandleBBMark();
    m_boot.ReadBackStart();
    m_bMixedRefused = false;
    return 1;
}

int ImxBootPartition::BB_TableGetNumPages()
{
    return m_dwFwStart > m_dwFcbCopies ? static_cast<int>(2 * (m_dwFwStart - m_dwFcbCopies)) : 0;
}

void ImxBootPartition::TablePage(int i, uint32_t& blk, uint32_t& page) const
{
    blk = m_dwFcbCopies + static_cast<uint32_t>(i) / 2;
    page = i % 2 == 0 ? ImxBootBlocks::kHeaderPage : ImxBootBlocks::kListPage;
}

int ImxBootPartition::BB_TableQueryPage(int i, int& page, int& blk)
{
    if (i < 0 || i >= BB_TableGetNumPages())
        return 0;
    uint32_t b = 0, p = 0;
    TablePage(i, b, p);
    blk = static_cast<int>(b);
    page = static_cast<int>(p);
    if (m_dwDebugMsg > 2)
        PostF("TableQuery  pI, bchkI, pchkI  %d %d %d", i, blk, page);
    return 1;
}

int ImxBootPartition::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    if (i < 0 || i >= BB_TableGetNumPages() || data == nullptr || m_BadBlkInfo_p == nullptr)
        return 0;
    uint32_t blk = 0, page = 0;
    TablePage(i, blk, page);
    const unsigned active = ActiveSocketMask();
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* bytes = m_TablePage_p[s];
        if (!(active & (1u << s)) || data[s] == nullptr || bytes == nullptr)
            continue;
        ImxBootBlocks::CellsToBytes(data[s], m_page_sz_words, m_dev_word_size, bytes);
        if (m_dev_word_size == 2)
            SwapEndianBuff(bytes, m_page_sz_bytes);
        m_boot.ReadBackPage(s, blk, page, bytes, m_BadBlkInfo_p);
    }
    return 1;
}

int ImxBootPartition::BB_GetBadBlockInfo(unsigned char* info)
{
    if (info == nullptr || m_BadBlkInfo_p == nullptr || m_boot.FoundCount() == 0)
        return 0;
    // A DBBT that stops at a limit partition's end does not name the bad
    // blocks after it: taken as the device's list, they would count as good.
    if (m_dwDbbtLimit < m_dev_blocks - 1) {
        PostF("DBBT lists the bad blocks up to block %u only: not taken for the devices' bad blocks", m_dwDbbtLimit);
        return 0;
    }
    const unsigned active = ActiveSocketMask();
    unsigned found = 0;
    for (int s = 0; s < kMaxSockets; ++s)
        if (m_boot.Found(s))
            found |= 1u << s;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!(active & (1u << s)) || m_boot.Found(s))
            continue;
        m_bMixedRefused |= SocketChecks::RejectReporting(*this, s, 0x4242, 1,
                                                         "Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x",
                                                         static_cast<unsigned>(SocketNumChange(s + 1)), 1u << s, found);
    }
    std::memcpy(info, m_BadBlkInfo_p, m_dev_blocks);
    return 1;
}
