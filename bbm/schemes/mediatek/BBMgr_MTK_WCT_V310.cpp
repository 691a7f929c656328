// "MTK WCT/SE2/CS5 Style V310" (232): the IM file, set-up, the
// block-indicator scan, the bad-block notification and the page dispatch.
// See BBMgr_MTK_WCT_V310.h.
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V310.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bbm/schemes/partition/SocketChecks.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style V310", 232, BBMgr_MTK_WCT_V310::kFile, BBMgr_MTK_WCT_V310::Construct);

namespace {

constexpr unsigned short kLineNotSupported = 599;
constexpr unsigned short kLineUnmatch = 607;
constexpr unsigned short kLineDummyBlock = 760;
constexpr unsigned short kLineLogicError = 1061;
constexpr unsigned short kLineDataWidth = 1184;
constexpr unsigned short kLineBlockParameter = 1203;
constexpr unsigned short kLineResultWidth = 1216;
constexpr unsigned short kLineBImage = 1542;
constexpr unsigned short kLineUImage = 1548;
constexpr unsigned short kLineNoFs = 1576;
constexpr unsigned short kLineRegion = 1616;
constexpr unsigned short kLineImageParameter = 2103;
constexpr unsigned short kLinePagedSize = 2122;
constexpr unsigned short kLineUnpagedSize = 2135;

constexpr char kImFileError[] = "IM File Error.\n";
constexpr char kDefaultRemarkPattern[] = "REMARKED BLOCK";

constexpr uint32_t kFmd5 = 0x500;
constexpr uint32_t kEccVersion = 3;
constexpr uint32_t kImExtensionVersion = 1;

} // namespace

BBMgr_MTK_WCT_V310::BBMgr_MTK_WCT_V310(BB_SCHEME_CTOR_PARAMS) : BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) {}

BBMgr_MTK_WCT_V310::~BBMgr_MTK_WCT_V310()
{
    kern::dbg_printf("BBMgr_MTK_WCT_V310: dtor\n");
    FreeBuffers();
}

BadBlockMgr* BBMgr_MTK_WCT_V310::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_MTK_WCT_V310>(params);
}

template <class T>
T* BBMgr_MTK_WCT_V310::HostAlloc(uint64_t count, unsigned short line)
{
    const uint64_t bytes = std::max<uint64_t>(count, 1) * sizeof(T);
    void* p = bytes <= 0xFFFFFFFFu ? m_flash_prog_api_p->MemAlloc(static_cast<uint32_t>(bytes)) : nullptr;
    if (p == nullptr)
        m_flash_prog_api_p->ExceptionThrow(553, line, kFile, "Not Enough Available Memory.");
    return static_cast<T*>(p);
}

void BBMgr_MTK_WCT_V310::HostFree(void* p)
{
    if (p)
        m_flash_prog_api_p->MemFree(p);
}

void BBMgr_MTK_WCT_V310::FreeBuffers()
{
    auto release = [&](auto*& p) {
        HostFree(p);
        p = nullptr;
    };
    for (int s = 0; s < kMaxSockets; ++s) {
        release(m_dwBlockMap[s]);
        release(m_dwRemapIdx[s]);
        release(m_taken[s]);
        release(m_PageBuf[s]);
        release(m_bootRemap[s]);
        release(m_codeRemap[s]);
        release(m_fsTablePages[s]);
        release(m_fsGenerated[s]);
    }
    for (uint32_t r = 0; m_fsRegion && r < m_fsRegionCnt; ++r)
        release(m_fsRegion[r].table);
    release(m_fsRegion);
    m_fsRegionCnt = 0;
    release(m_codeImage);
    release(m_image);
    release(m_ctrlInfo.phyBlkIdx);
    m_ctrlInfo.size = 0;
    release(m_biTable[0]);
    release(m_biTable[1]);
    release(m_remarkPattern);
    release(m_workPage);
    release(m_sharedPage);
}

// ---------------------------------------------------------------------------
// Image data

void BBMgr_MTK_WCT_V310::Swap16(uint8_t* p, uint32_t bytes) const
{
    if (m_dev_word_size != 2)
        return;
    for (uint32_t k = 0; k + 1 < bytes; k += 2)
        std::swap(p[k], p[k + 1]);
}

void BBMgr_MTK_WCT_V310::GetImageData(uint64_t offset, uint8_t* buffer, uint32_t size, bool paged, bool swap16)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint64_t image_bytes = uint64_t{m_dev_blocks} * m_pages_per_blk * m_page_sz_bytes;
    if (offset >= image_bytes || buffer == nullptr || size == 0) {
        api->ExceptionThrow(553, kLineImageParameter, kFile, "Invalid parameter for GetImageData.\n");
        return;
    }
    if (!paged) {
        if (api->ImageBufGet(offset, buffer, size) != size) {
            api->ExceptionThrow(553, kLineUnpagedSize, kFile, "Size unmatch.\n");
            return;
        }
    } else {
        // From each page the bytes up to the end of its main area.
        uint32_t done = 0;
        while (done < size) {
            const uint64_t in_page = offset % m_page_sz_bytes;
            if (offset >= image_bytes) {
                api->ExceptionThrow(553, kLinePagedSize, kFile, "Size unmatch.\n");
                return;
            }
            if (in_page < m_mainarea_sz_bytes) {
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(size - done, m_mainarea_sz_bytes - in_page));
                if (api->ImageBufGet(offset, buffer + done, n) != n) {
                    api->ExceptionThrow(553, kLinePagedSize, kFile, "Size unmatch.\n");
                    return;
                }
                done += n;
            }
            offset += m_page_sz_bytes - in_page;
        }
    }
    if (swap16)
        Swap16(buffer, size);
}

void BBMgr_MTK_WCT_V310::GetImData(uint64_t im_offset, uint8_t* buffer, uint32_t size)
{
    const uint64_t offset = im_offset / m_mainarea_sz_bytes * m_page_sz_bytes + im_offset % m_mainarea_sz_bytes;
    GetImageData(offset, buffer, size, true, true);
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MTK_WCT_V310::DisableBlocks(uint32_t first, uint32_t end)
{
    for (uint32_t n = first; n < end; ++n)
        m_flash_prog_api_p->SectorSelSet(1, n, 0);
}

void BBMgr_MTK_WCT_V310::EnableBlocks(uint32_t first, uint32_t end)
{
    for (uint32_t n = first; n < end; ++n)
        m_flash_prog_api_p->SectorSelSet(1, n, 1);
}

void BBMgr_MTK_WCT_V310::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t dev = m_dev_blocks;
    // Every page is taken as 512 + 16-byte sectors; the indicators are read
    // at page byte 512 and 513.
    const uint32_t sectors = m_mainarea_sz_bytes / kSectorData;
    if (sectors == 0 || m_mainarea_sz_bytes % kSectorData != 0 || m_spare_sz_bytes < kSectorSpare * sectors) {
        RaiseF(553, __LINE__, kFile, "Page of %u + %u bytes: the sector format needs 512 + 16 bytes a sector",
               m_mainarea_sz_bytes, m_spare_sz_bytes);
        return;
    }
    for (uint8_t*& table : m_biTable) {
        if (table == nullptr)
            table = HostAlloc<uint8_t>(dev, __LINE__);
        std::memset(table, 0, dev);
    }
    DisableBlocks(0, std::min(NumBlocksProgGet(), dev));

    ReadImFile();
    if (m_codeImageCnt)
        InitCodeData();
    if (m_imageTableCnt > m_codeImageCnt)
        InitFSData(m_fsImageCnt);

    const uint32_t records = std::max<uint32_t>(m_codeImageCnt, 1);
    uint32_t table_pages = 0;
    for (uint32_t r = 0; r < m_fsRegionCnt; ++r)
        table_pages += m_fsRegion[r].table_pages;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (!m_dwBlockMap[s])
            m_dwBlockMap[s] = HostAlloc<uint32_t>(dev, __LINE__);
        if (!m_dwRemapIdx[s])
            m_dwRemapIdx[s] = HostAlloc<uint32_t>(dev, __LINE__);
        if (!m_taken[s])
            m_taken[s] = HostAlloc<uint8_t>(dev, __LINE__);
        if (!m_PageBuf[s])
            m_PageBuf[s] = HostAlloc<uint8_t>(m_page_sz_bytes, __LINE__);
        HostFree(m_bootRemap[s]);
        HostFree(m_codeRemap[s]);
        HostFree(m_fsTablePages[s]);
        HostFree(m_fsGenerated[s]);
        m_bootRemap[s] = HostAlloc<RemapRecord>(records, __LINE__);
        m_codeRemap[s] = HostAlloc<RemapRecord>(records, __LINE__);
        m_fsTablePages[s] = HostAlloc<uint8_t>(uint64_t{table_pages} * m_page_sz_bytes, __LINE__);
        m_fsGenerated[s] = HostAlloc<uint8_t>(m_fsRegionCnt, __LINE__);
        std::fill_n(m_dwBlockMap[s], dev, kNoBlock);
        std::fill_n(m_dwRemapIdx[s], dev, kNoBlock);
        std::memset(m_taken[s], 0, dev);
        std::memset(m_PageBuf[s], 0xFF, m_page_sz_bytes);
        std::memset(m_bootRemap[s], 0xFF, sizeof(RemapRecord) * records);
        std::memset(m_codeRemap[s], 0xFF, sizeof(RemapRecord) * records);
        std::memset(m_fsGenerated[s], 0, std::max<uint32_t>(m_fsRegionCnt, 1));
    }

    SelectCodeBlocks();
    if (api->SectorSelGet(1, 0)) {
        api->ExceptionThrow(553, kLineDummyBlock, kFile, "DummyBlk shouldn't be programmed!");
        return;
    }
    api->SectorSelSet(1, 0, 1);
    api->SectorSelCommit(0, 0, 0);

    if (!m_sharedPage)
        m_sharedPage = HostAlloc<uint8_t>(m_page_sz_bytes, __LINE__);
    if (!m_workPage)
        m_workPage = HostAlloc<uint8_t>(m_page_sz_bytes, __LINE__);
    std::memset(m_sharedPage, 0xFF, m_page_sz_bytes);
    ReadRemarkFeatures();
}

void BBMgr_MTK_WCT_V310::ReadRecords(uint64_t im_offset, uint32_t count, ImageRecord* out)
{
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t r[kRecordBytes];
        GetImData(im_offset + uint64_t{kRecordBytes} * k, r, kRecordBytes);
        out[k] = {GetLe32(r), GetLe32(r + 4), GetLe32(r + 8), GetLe32(r + 12)};
    }
}

void BBMgr_MTK_WCT_V310::ReadImFile()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    // The IM file's bytes: the main areas of the whole image.
    const uint64_t im_bytes = uint64_t{m_dev_blocks} * m_pages_per_blk * m_mainarea_sz_bytes;
    if (im_bytes < kImHeaderBytes) {
        api->ExceptionThrow(553, __LINE__, kFile, kImFileError);
        return;
    }
    uint8_t h[kImHeaderBytes];
    GetImData(0, h, kImHeaderBytes);
    const uint32_t w0 = GetLe32(h), w8 = GetLe32(h + 8), w12 = GetLe32(h + 12), w16 = GetLe32(h + 16);
    const uint32_t block_kb = w0 >> 16, page_bytes = w0 & 0xFFFF;
    const uint32_t io_width = w8 & 0xFF, feature_set = w8 >> 8;
    const uint32_t ecc_version = w12 >> 16, fdm_version = w12 & 0xFFFF;
    const uint32_t imex_version = w16 >> 16;
    if (feature_set != 0 || fdm_version != kFmd5 || ecc_version != kEccVersion || imex_version != kImExtensionVersion) {
        PostF("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n", feature_set,
              fdm_version, ecc_version, imex_version);
        api->ExceptionThrow(553, kLineNotSupported, kFile, "IM File is not supported");
        return;
    }
    if (uint64_t{block_kb} * 1024 != uint64_t{m_mainarea_sz_bytes} * m_pages_per_blk ||
        page_bytes != m_mainarea_sz_bytes || io_width != m_dev_width_bits) {
        PostF("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ioWidth 0x%X\n", block_kb, page_bytes,
              io_width);
        api->ExceptionThrow(553, kLineUnmatch, kFile, "IM File is unmatch with device");
        return;
    }

    // Every table inside the image, every block inside what the scheme
    // programs (a block past NumBlocksProgGet would be left out silently),
    // every listed physical block on the device.
    auto inside = [&](uint64_t at, uint64_t bytes) { return at <= im_bytes && bytes <= im_bytes - at; };
    auto refuse = [&](unsigned short line) { api->ExceptionThrow(553, line, kFile, kImFileError); };
    const uint32_t code_at = GetLe32(h + 20), image_at = GetLe32(h + 24), ctrl_at = GetLe32(h + 28);
    const uint32_t image_cnt = GetLe32(h + 32);
    if (!inside(image_at, uint64_t{kRecordBytes} * image_cnt)) {
        refuse(__LINE__);
        return;
    }
    HostFree(m_image);
    m_image = HostAlloc<ImageRecord>(image_cnt, __LINE__);
    m_imageTableCnt = image_cnt;
    ReadRecords(image_at, image_cnt, m_image);
    m_codeImageCnt = image_cnt;
    for (uint32_t k = 0; k < image_cnt; ++k) {
        if (m_image[k].flags & kFlagFs) {
            m_codeImageCnt = k;
            break;
        }
    }
    m_fsImageCnt = image_cnt - m_codeImageCnt;

    if (!inside(code_at, uint64_t{kRecordBytes} * m_codeImageCnt)) {
        refuse(__LINE__);
        return;
    }
    HostFree(m_codeImage);
    m_codeImage = HostAlloc<ImageRecord>(m_codeImageCnt, __LINE__);
    ReadRecords(code_at, m_codeImageCnt, m_codeImage);

    uint8_t w[4];
    if (!inside(ctrl_at, 4)) {
        refuse(__LINE__);
        return;
    }
    GetImData(ctrl_at, w, 4);
    const uint32_t ctrl_count = GetLe32(w);
    if (!inside(uint64_t{ctrl_at} + 4, 4ull * ctrl_count)) {
        refuse(__LINE__);
        return;
    }
    HostFree(m_ctrlInfo.phyBlkIdx);
    m_ctrlInfo.phyBlkIdx = HostAlloc<uint32_t>(ctrl_count, __LINE__);
    m_ctrlInfo.size = ctrl_count;
    for (uint32_t k = 0; k < ctrl_count; ++k) {
        GetImData(uint64_t{ctrl_at} + 4 + 4ull * k, w, 4);
        m_ctrlInfo.phyBlkIdx[k] = GetLe32(w);
        if (m_ctrlInfo.phyBlkIdx[k] >= m_dev_blocks) {
            refuse(__LINE__);
            return;
        }
    }

    const uint64_t programmed = std::min(NumBlocksProgGet(), m_dev_blocks);
    auto fits = [&](const ImageRecord& r) { return r.count == 0 || uint64_t{r.start} + r.count <= programmed; };
    for (uint32_t k = 0; k < m_codeImageCnt; ++k) {
        if (!fits(m_codeImage[k])) {
            refuse(__LINE__);
            return;
        }
    }
    for (uint32_t k = 0; k < image_cnt; ++k) {
        if (!fits(m_image[k])) {
            refuse(__LINE__);
            return;
        }
    }
    // The BRLYT and list pages give each code record two words.
    const uint32_t words = m_mainarea_sz_bytes / 4;
    if (m_codeImageCnt > 1 && 4ull * (m_codeImageCnt - 1) + 10 >= words) {
        refuse(__LINE__);
        return;
    }
}

void BBMgr_MTK_WCT_V310::InitCodeData()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t last = m_codeImageCnt - 1;
    for (uint32_t k = 0; k < last; ++k) {
        if (m_image[k].flags & kFlagBImage) {
            api->ExceptionThrow(553, kLineBImage, kFile, "B-Image is not the last code image");
            return;
        }
    }
    m_uImage = -1;
    for (uint32_t k = 0; k < last; ++k) {
        if (!(m_image[k].flags & kFlagUImage))
            continue;
        if (!(m_image[last].flags & kFlagBImage)) {
            api->ExceptionThrow(553, kLineUImage, kFile, "U-Image is not the last code image");
            return;
        }
        m_uImage = static_cast<int32_t>(k);
    }
    if ((m_image[last].flags & kFlagUImage) && !(m_image[last].flags & kFlagBImage)) {
        api->ExceptionThrow(553, kLineUImage, kFile, "U-Image is not the last code image");
        return;
    }

    // The CBR (image record 0) takes twice the count its first block gives
    // at byte 20; its own count is kept for the remap tables.
    ImageRecord& cbr = m_image[0];
    if (cbr.start >= std::min(NumBlocksProgGet(), m_dev_blocks)) {
        api->ExceptionThrow(553, __LINE__, kFile, kImFileError);
        return;
    }
    uint8_t w[4];
    GetImageData(uint64_t{cbr.start} * m_pages_per_blk * m_page_sz_bytes + 20, w, 4, false, true);
    m_normalCBRBlockCount = GetLe32(w);
    m_keptCBRBlockCount = cbr.count;
    const uint64_t doubled = 2ull * m_normalCBRBlockCount;
    if (uint64_t{cbr.start} + doubled > std::min(NumBlocksProgGet(), m_dev_blocks)) {
        api->ExceptionThrow(553, __LINE__, kFile, kImFileError);
        return;
    }
    cbr.count = static_cast<uint32_t>(doubled);
}

void BBMgr_MTK_WCT_V310::InitFSData(uint32_t count)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const uint32_t first = m_imageTableCnt - count;
    uint32_t with_blocks = 0;
    for (uint32_t k = first; k < m_imageTableCnt; ++k)
        with_blocks += m_image[k].count != 0;
    if (with_blocks == 0) {
        api->ExceptionThrow(553, kLineNoFs, kFile, "There is no need to make FS.\n");
        return;
    }
    const uint64_t block_bytes = uint64_t{m_pages_per_blk} * m_page_sz_bytes;
    const uint64_t block_main = uint64_t{m_pages_per_blk} * m_mainarea_sz_bytes;

    // Walked twice: the regions counted, then kept.
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t n = 0;
        for (uint32_t k = first; k < m_imageTableCnt; ++k) {
            const uint64_t end = uint64_t{m_image[k].start} + m_image[k].count;
            for (uint64_t pos = m_image[k].start; pos < end;) {
                uint8_t bytes[MtkFsRegionHeader::kBytes];
                GetImageData(pos * block_bytes, bytes, MtkFsRegionHeader::kBytes, false, true);
                const MtkFsRegionHeader h = MtkFsRegionHeader::Parse(bytes);
                // Region data that would run the walk, the table patches or
                // the group counters out of their buffers.
                const uint64_t table_blocks = (uint64_t{h.mapping_table_size} + block_main - 1) / block_main;
                const uint64_t region_end = pos + h.h0 + table_blocks + h.data_blocks;
                const bool wrong = h.group_num == 0 || h.group_num > MtkFsRegionHeader::kMaxGroups ||
                                   h.mapping_table_size < MtkFsRegionHeader::kGroupSlotBytes ||
                                   2ull * h.data_blocks > h.mapping_table_size || h.data_blocks > h.phys_blocks ||
                                   h.phys_blocks > m_dev_blocks || region_end > end;
                if (wrong) {
                    api->ExceptionThrow(553, kLineRegion, kFile, kImFileError);
                    return;
                }
                if (pass == 1) {
                    FsRegion& r = m_fsRegion[n];
                    r.header = h;
                    r.start = static_cast<uint32_t>(pos);
                    r.table_blocks = static_cast<uint32_t>(table_blocks);
                    r.table_pages = static_cast<uint32_t>((uint64_t{h.mapping_table_size} + m_mainarea_sz_bytes - 1) /
                                                          m_mainarea_sz_bytes);
                    r.table = HostAlloc<uint32_t>(h.phys_blocks, __LINE__);
                    std::vector<uint8_t> raw(4ull * h.phys_blocks);
                    if (!raw.empty())
                        GetImageData(pos * block_bytes + MtkFsRegionHeader::kBytes, raw.data(),
                                     static_cast<uint32_t>(raw.size()), true, true);
                    for (uint32_t e = 0; e < h.phys_blocks; ++e) {
                        r.table[e] = GetLe32(raw.data() + 4 * e);
                        if (MtkFsRegionHeader::EntryGroup(r.table[e]) >= h.group_num ||
                            MtkFsRegionHeader::EntryBlock(r.table[e]) >= m_dev_blocks) {
                            api->ExceptionThrow(553, kLineRegion, kFile, kImFileError);
                            return;
                        }
                    }
                    EnableBlocks(r.TableBlock(), static_cast<uint32_t>(region_end));
                }
                ++n;
                pos = region_end;
            }
        }
        if (pass == 0) {
            for (uint32_t r = 0; m_fsRegion && r < m_fsRegionCnt; ++r)
                HostFree(m_fsRegion[r].table);
            HostFree(m_fsRegion);
            m_fsRegion = HostAlloc<FsRegion>(n, __LINE__);
            for (uint32_t r = 0; r < n; ++r)
                ::new (&m_fsRegion[r]) FsRegion{};
            m_fsRegionCnt = n;
        }
    }
}

void BBMgr_MTK_WCT_V310::SelectCodeBlocks()
{
    for (uint32_t k = 0; k < m_codeImageCnt; ++k)
        EnableBlocks(m_codeImage[k].start, m_codeImage[k].start + m_codeImage[k].count);
    for (uint32_t k = 0; k < m_codeImageCnt; ++k)
        EnableBlocks(m_image[k].start, m_image[k].start + m_image[k].count);
}

void BBMgr_MTK_WCT_V310::ReadRemarkFeatures()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    const char* text = kDefaultRemarkPattern;
    const char* feature = nullptr;
    if (api->SFTextGet("MTK: Rmark pattern", &feature) && feature != nullptr)
        text = feature;
    // The text lies before the block indicator at byte 512.
    const size_t length = strnlen(text, kBiOffset + 1);
    if (length > kBiOffset) {
        api->ExceptionThrow(553, __LINE__, kFile,
                            "MTK: Rmark pattern: the text reaches the block indicator at byte 512");
        return;
    }
    HostFree(m_remarkPattern);
    m_remarkPattern = HostAlloc<char>(std::max<size_t>(length + 1, kRemarkPatternBytes), __LINE__);
    std::memset(m_remarkPattern, 0, std::max<size_t>(length + 1, kRemarkPatternBytes));
    std::memcpy(m_remarkPattern, text, length);
    m_remarkPatternLen = static_cast<uint32_t>(length);
    m_goodBi[0] = 0xFFFF;
    m_goodBi[1] = 0x1234;
    uint32_t bi = 0;
    if (api->SFValueGet("MTK: Rmark pattern BI", &bi))
        m_goodBi[1] = static_cast<uint16_t>(bi);
}

// ---------------------------------------------------------------------------
// Translation

uint32_t BBMgr_MTK_WCT_V310::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT_V310::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
        return;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t p = m_dwBlockMap[s][blk];
        phys[s] = p == kNoBlock ? m_dev_blocks - 1 : p;
    }
}

// ---------------------------------------------------------------------------
// The block-indicator scan

int BBMgr_MTK_WCT_V310::BB_MarkQueryPage(int j, int, int& page, unsigned short* expected, unsigned short* masks)
{
    page = j / 2;
    const uint16_t bi = m_goodBi[j % 2];
    std::fill_n(expected, m_page_sz_words, static_cast<unsigned short>(0xFFFF));
    std::fill_n(masks, m_page_sz_words, static_cast<unsigned short>(0xFFFF));
    if (m_dev_width_bits == 8) {
        expected[kBiOffset] = bi & 0xFF;
        expected[kBiOffset + 1] = bi >> 8;
        masks[kBiOffset] = masks[kBiOffset + 1] = 0xFF00;
    } else if (m_dev_width_bits == 16) {
        expected[kBiOffset / 2] = bi;
        masks[kBiOffset / 2] = 0;
    } else {
        m_flash_prog_api_p->ExceptionThrow(553, kLineDataWidth, kFile, "Unsupported data width");
    }
    return 0;
}

int BBMgr_MTK_WCT_V310::BB_MarkAnalyzePageResult(int j, int blk, unsigned short* results)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    if (blk < 0 || static_cast<uint32_t>(blk) >= m_dev_blocks || m_biTable[0] == nullptr) {
        api->ExceptionThrow(553, kLineBlockParameter, kFile, "Parament Error");
        return 0;
    }
    unsigned bits = 0;
    if (m_dev_width_bits == 8) {
        // Both bytes of the indicator differ.
        bits = results[kBiOffset] & results[kBiOffset + 1];
    } else if (m_dev_width_bits == 16) {
        bits = results[kBiOffset / 2];
    } else {
        api->ExceptionThrow(553, kLineResultWidth, kFile, "Unsupported data width");
        return 0;
    }
    bits &= (1u << kMaxSockets) - 1;
    m_biTable[j % 2][blk] = static_cast<uint8_t>(bits);
    return static_cast<int>(bits);
}

int BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo(unsigned char* info)
{
    FlashProgAPI* api = m_flash_prog_api_p;
    m_refused = false;
    if (m_biTable[0] == nullptr)
        return 0;
    unsigned fresh = 0, remarked = 0, failed = 0, active = 0;
    for (int s = 0; s < kMaxSockets; ++s) {
        const int socket = static_cast<int>(SocketNumChange(s + 1));
        if (api->SocketStateGet(socket) != 1) {
            kern::dbg_printf("Socket %d is not active !\n", socket);
            continue;
        }
        const unsigned bit = 1u << s;
        active |= bit;
        bool decided = false;
        for (uint32_t b = m_dev_blocks; b-- > 0;) {
            if (!(m_biTable[0][b] & bit)) {
                fresh |= bit;
                decided = true;
                break;
            }
            if (!(m_biTable[1][b] & bit)) {
                remarked |= bit;
                m_biTable[0][b] &= static_cast<uint8_t>(~bit);
                decided = true;
                break;
            }
        }
        if (!decided) {
            PostF("BBMgr_MTK_WCT_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket %d\n", socket);
            failed |= bit;
        }
    }
    if (active && !fresh && !failed) {
        // Inactive sockets carry no bad blocks.
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            info[b] = static_cast<unsigned char>(m_biTable[0][b] & active);
        return 1;
    }
    if (fresh && remarked) {
        PostF("we are exception here,Exception of disable re-program socket %d\n", static_cast<int>(remarked));
        if (api->MisCompareReport(AlgorithmTypes::PROGRAM, static_cast<uint8_t>(remarked), 0, 1) == 0)
            m_refused = true;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Notifications

void BBMgr_MTK_WCT_V310::NewDevicesNotify()
{
    BBMgr_Qualcomm::NewDevicesNotify();
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s])
            std::fill_n(m_dwBlockMap[s], m_dev_blocks, kNoBlock);
        if (m_dwRemapIdx[s])
            std::fill_n(m_dwRemapIdx[s], m_dev_blocks, kNoBlock);
        if (m_PageBuf[s])
            std::memset(m_PageBuf[s], 0xFF, m_page_sz_bytes);
        if (m_taken[s])
            std::memset(m_taken[s], 0, m_dev_blocks);
        if (m_fsGenerated[s])
            std::memset(m_fsGenerated[s], 0, std::max<uint32_t>(m_fsRegionCnt, 1));
    }
}

bool BBMgr_MTK_WCT_V310::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    // A refusal of the re-programming failure at the scan.
    if (m_refused) {
        m_refused = false;
        return true;
    }
    for (int s = 0; s < kMaxSockets; ++s) {
        if (SocketChecks::FailedByDefaults(*this, s))
            continue;
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum < m_dev_blocks)
                m_taken[s][m_bad_blk_list_p[s][k].dwBlkNum] |= kTaken;
        const bool built =
            MakeLastGoodBlockTable(s) && MakeBootRemapTable(s) && MakeCodeRemapTable(s) && MakeFSRemapTable(s);
        if (!built && m_refused) {
            m_refused = false;
            return true;
        }
    }
    return false;
}

bool BBMgr_MTK_WCT_V310::NotEnoughBlocks(int s)
{
    if (SocketChecks::Reject(*this, s, "Not enough blocks on SKT %d \n", static_cast<int>(SocketNumChange(s + 1))))
        m_refused = true;
    return false;
}

// ---------------------------------------------------------------------------
// Page dispatch

uint32_t BBMgr_MTK_WCT_V310::FirstWithBlocks(const ImageRecord* records, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
        if (records[k].count)
            return k;
    return count;
}

void BBMgr_MTK_WCT_V310::FinishPage(int s, const uint8_t* work)
{
    uint8_t* out = m_PageBuf[s];
    ConvertFormat(out, work);
    const uint32_t sectors = m_mainarea_sz_bytes / kSectorData;
    for (uint32_t i = 0; i < sectors; ++i)
        make_ecc_512_4bit_v31(out + kSectorBytes * i);
    Swap16(out, m_page_sz_bytes);
}

void BBMgr_MTK_WCT_V310::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                     ImagePageInfo& ipi)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    const uint8_t* image = data_p[0];
    if (image == nullptr || m_sharedPage == nullptr || m_PageBuf[0] == nullptr)
        return;
    const uint32_t bytes = m_page_sz_bytes;
    auto common = [&](uint8_t* p) {
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = p;
    };
    auto per_socket = [&]() {
        mode = DATA_MODE_PER_SOCKET;
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = m_PageBuf[s];
    };
    // Each socket's page made from a copy of the image page (or from all
    // 0xFF), in byte order.
    auto generate = [&](bool from_image, auto&& make) {
        for (int s = 0; s < kMaxSockets; ++s) {
            if (from_image) {
                std::memcpy(m_workPage, image, bytes);
                Swap16(m_workPage, bytes);
            } else {
                std::memset(m_workPage, 0xFF, bytes);
            }
            make(m_workPage, s);
            FinishPage(s, m_workPage);
        }
        per_socket();
    };

    // The re-mark block.
    if (blk == 0) {
        std::memset(m_sharedPage, 0xFF, bytes);
        if (page == 0) {
            std::memcpy(m_sharedPage, m_remarkPattern, m_remarkPatternLen);
            PutLe16(m_sharedPage + kBiOffset, m_goodBi[1]);
            Swap16(m_sharedPage, bytes);
        }
        common(m_sharedPage);
        return;
    }

    const uint32_t boot0 = FirstWithBlocks(m_codeImage, m_codeImageCnt);
    if (boot0 < m_codeImageCnt && blk == m_codeImage[boot0].start && page == 1) {
        generate(true, [&](uint8_t* p, int s) { MakeBRLYTPage(p, s); });
        return;
    }
    const uint32_t cbr = FirstWithBlocks(m_image, m_codeImageCnt);
    if (cbr < m_codeImageCnt && blk == m_image[cbr].start) {
        switch (page) {
        case 0: generate(true, [&](uint8_t* p, int s) { MakeCBRPage(p, s); }); return;
        case 2: generate(true, [&](uint8_t* p, int s) { MakeListPage(p, s); }); return;
        case 3: generate(true, [&](uint8_t* p, int s) { MakeSpacePage(p, s); }); return;
        default: break;
        }
    }
    for (uint32_t j = 1; j < m_codeImageCnt; ++j) {
        const ImageRecord& r = m_image[j];
        if (r.count == 0 || blk != r.start || !(r.flags & (kFlagTablePages | kFlagRotate)))
            continue;
        if (page == 0 && (r.flags & kFlagFromPage1))
            break;
        std::memset(m_workPage, 0xFF, bytes);
        if (!MakeMappingTablePage(m_workPage, 0, j, static_cast<uint32_t>(page)))
            break;
        generate(false, [&](uint8_t* p, int s) { MakeMappingTablePage(p, s, j, static_cast<uint32_t>(page)); });
        return;
    }
    uint32_t l = 0;
    const int region = RegionOfTableBlock(static_cast<uint32_t>(blk), l);
    if (region >= 0 && uint64_t{page} * m_mainarea_sz_bytes < TableBlockBytes(m_fsRegion[region], l)) {
        bool any = false;
        for (int s = 0; s < kMaxSockets; ++s)
            any = any || (m_fsGenerated[s] && m_fsGenerated[s][region]);
        if (any) {
            // Sockets whose region kept every data block on its entry keep
            // the image's table pages.
            for (int s = 0; s < kMaxSockets; ++s) {
                if (m_fsGenerated[s] && m_fsGenerated[s][region]) {
                    const uint8_t* table = FsTablePage(s, static_cast<uint32_t>(region),
                                                       l * m_pages_per_blk + static_cast<uint32_t>(page));
                    if (table == nullptr) {
                        m_flash_prog_api_p->ExceptionThrow(553, kLineLogicError, kFile, "Algo logic error!.\n");
                        return;
                    }
                    FinishPage(s, table);
                } else {
                    ConvertFormat(m_PageBuf[s], image);
                }
            }
            per_socket();
            return;
        }
    }
    ConvertFormat(m_sharedPage, image);
    common(m_sharedPage);
}
