// "MTK WCT/SE2/CS5 Style V306" (unique ID 185): the WCT scheme 178
// (BBMgr_MTK_WCT.h) with a boot image (B-Image, attribute bit 7) as the last
// code partition, a U-Image (bit 4) allowed before it, partitions with
// attribute bit 6 whose FMD 5 entries are rotated by one (and which get
// block-list pages with feature set 1), and the extended header built on
// demand for each page that carries it instead of once per socket: the
// block-map information page folds the header read from the image, and
// each extended header page (of either header block) is completed over its
// own bytes, so that the second header block keeps its image's bytes around
// the list values.
//
// Space page: with feature set 1 the partitions below the bound (the last
// code partition left out when it is the B-Image) get records, the
// U-Image's kept zero; the slot before the record of first + 10 holds the
// U-Image's first and last list values and the B-Image's (0xFF where there
// is none). List page: the same bound, the U-Image's record left as the
// image has it. Both counts are one less with a U-Image before the bound.
#include <algorithm>
#include <cstring>

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
public:
    static constexpr uint32_t kAttrRotate = 1u << 6; // FMD 5 entries rotated; feature set 1 block lists
    static constexpr uint32_t kAttrBImage = 1u << 7; // only the last code partition

    BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MTK_WCT_V306() override { kern::dbg_printf("BBMgr_MTK_WCT_V306: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_MTK_WCT_V306>(params); }

    void Initialize() override;
    void NewDevicesNotify() override;

    // Fills a caller's 128-byte copy of the extended header for socket s.
    void MakeExHeaderPage(unsigned char* header, int socket) { FillExHeader(header, socket); }

    int32_t m_UImagePart = -1;
    uint8_t m_ExHeaderBuf[kExHeaderBytes];

protected:
    bool HasBlockListPages(uint32_t n) const override
    {
        return Attr(n, F() == 1 ? kAttrBlockList | kAttrRotate : kAttrBlockList);
    }
    uint32_t SpacePageBound() const override { return F() == 1 ? Bound() : BBMgr_MTK_WCT::SpacePageBound(); }
    int64_t SpacePageCount() const override
    {
        return F() == 1 ? int64_t{Bound()} - 3 - (UImageBelowBound() ? 1 : 0) : BBMgr_MTK_WCT::SpacePageCount();
    }
    void SpacePageSlot(int s, uint8_t* slot) const override;
    bool SpacePageRecordZero(uint32_t i) const override { return IsUImage(i); }
    uint32_t ListPageBound() const override { return F() == 1 ? Bound() : BBMgr_MTK_WCT::ListPageBound(); }
    int64_t ListPageCount() const override
    {
        return F() == 1 ? int64_t{Bound()} - 2 - (UImageBelowBound() ? 1 : 0) : BBMgr_MTK_WCT::ListPageCount();
    }
    bool ListPageRecordKept(uint32_t i) const override { return IsUImage(i); }
    void Fmd5PartitionMapped(int s, uint32_t b) override;
    const uint8_t* ExHeaderFor(int s) override;
    // The extended header is built for each page that needs it.
    void MakeExHeaderPage(int) override {}
    void ExHeaderShare(int s, uint8_t* share, uint32_t from, uint32_t bytes) override;
    void CodePartitionsCheck() override;
    bool CommitsEachSelection() const override { return false; }

private:
    bool LastIsBImage() const
    {
        return m_num_code_partitions > 0 && Attr(m_num_code_partitions - 1, kAttrBImage);
    }
    // Feature set 1: the code partitions the pages give records, the
    // B-Image left out.
    uint32_t Bound() const { return LastIsBImage() ? m_num_code_partitions - 1 : m_num_code_partitions; }
    bool IsUImage(uint32_t i) const { return m_UImagePart >= 0 && i == static_cast<uint32_t>(m_UImagePart); }
    bool UImageBelowBound() const
    {
        const uint32_t bound = F() == 1 ? Bound() : m_num_code_partitions;
        return m_UImagePart > 0 && static_cast<uint32_t>(m_UImagePart) < bound;
    }
};

BB_SCHEME_REGISTER("MTK WCT/SE2/CS5 Style V306", 185, "..\\BBMgr_MTK_WCT_V306.cpp", BBMgr_MTK_WCT_V306::Construct);

BBMgr_MTK_WCT_V306::BBMgr_MTK_WCT_V306(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_MTK_WCT(BB_SCHEME_CTOR_ARGS, _BBFileName, ErrorLines{466, 491, 658, 652})
{
    std::memset(m_ExHeaderBuf, 0xFF, sizeof m_ExHeaderBuf);
}

void BBMgr_MTK_WCT_V306::Initialize()
{
    m_UImagePart = -1;
    std::memset(m_ExHeaderBuf, 0xFF, sizeof m_ExHeaderBuf);
    BBMgr_MTK_WCT::Initialize();
}

void BBMgr_MTK_WCT_V306::CodePartitionsCheck()
{
    FlashProgAPI* api = m_flash_prog_api_p;
    for (uint32_t k = 0; k + 1 < m_num_code_partitions; ++k) {
        if (Attr(k, kAttrBImage)) {
            api->ExceptionThrow(553, m_lines.b_image, m_file, "B-Image is not the last code image");
            return;
        }
        if (Attr(k, kAttrUImage)) {
            if (!LastIsBImage()) {
                api->ExceptionThrow(553, m_lines.u_image, m_file, "U-Image is not the last code image");
                return;
            }
            // With several, the last one before the B-Image.
            m_UImagePart = static_cast<int32_t>(k);
        }
    }
}

void BBMgr_MTK_WCT_V306::NewDevicesNotify()
{
    BBMgr_MTK_WCT::NewDevicesNotify();
    if (!Fmd5())
        return;
    // Only an FS has remap records.
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_FsRemapRecords[s])
            std::memset(m_FsRemapRecords[s], 0xFF, std::max<uint32_t>(m_blk_bad_max, 1) * kRemapRecordBytes);
        m_FsRemapCount[s] = 0;
    }
}

void BBMgr_MTK_WCT_V306::Fmd5PartitionMapped(int s, uint32_t b)
{
    // Rotated by one: each block takes its successor's entry, the last the
    // first's. A partition of one block (or none) keeps what it has.
    if (!Attr(b, kAttrRotate) || Size(b) < 2)
        return;
    const uint64_t start = Start(b), end = std::min<uint64_t>(start + Size(b), m_dev_blocks);
    if (start + 1 >= end)
        return;
    std::rotate(m_dwBlockMap[s] + start, m_dwBlockMap[s] + start + 1, m_dwBlockMap[s] + end);
    std::rotate(m_dwRemapIdx[s] + start, m_dwRemapIdx[s] + start + 1, m_dwRemapIdx[s] + end);
}

const uint8_t* BBMgr_MTK_WCT_V306::ExHeaderFor(int s)
{
    std::memset(m_ExHeaderBuf, 0xFF, sizeof m_ExHeaderBuf);
    GetExtBlkData(m_ExHeaderBuf);
    MakeExHeaderPage(m_ExHeaderBuf, s);
    return m_ExHeaderBuf;
}

void BBMgr_MTK_WCT_V306::ExHeaderShare(int s, uint8_t* share, uint32_t from, uint32_t bytes)
{
    // The page's share of the header, completed where it lies: the list
    // values over the block's own bytes, whichever of the header's pages
    // comes first.
    std::memset(m_ExHeaderBuf, 0xFF, sizeof m_ExHeaderBuf);
    std::memcpy(m_ExHeaderBuf + from, share, bytes);
    MakeExHeaderPage(m_ExHeaderBuf, s);
    std::memcpy(share, m_ExHeaderBuf + from, bytes);
}

void BBMgr_MTK_WCT_V306::SpacePageSlot(int s, uint8_t* slot) const
{
    std::memset(slot, 0xFF, 16);
    auto put = [&](uint8_t* at, uint32_t n) {
        PutLe32(at, ListValue(s, Start(n)));
        PutLe32(at + 4, ListValue(s, uint64_t{Start(n)} + Size(n) - 1));
    };
    if (UImageBelowBound())
        put(slot, static_cast<uint32_t>(m_UImagePart));
    if (LastIsBImage())
        put(slot + 8, m_num_code_partitions - 1);
}
