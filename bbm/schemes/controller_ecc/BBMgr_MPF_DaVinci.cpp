// "MPF - Davinci" (unique ID 284): the controller-ECC partition template
// without a table and with a boot area.
//
// Partitions 1 and 2 keep every block in place: a bad block is not skipped,
// its pages are withheld from the socket where it is bad (mode 1, a null
// pointer), and such a partition fails a socket only when none of its blocks
// is good ("Not enough good blocks in partition %d on DUT%d \n"). The other
// partitions skip bad blocks as the template does. The word of "BBT Enabled"
// holds "Kernel Block #" (50 when absent): the image's blocks below it are
// the boot area, whose block 1 must carry the boot signature ED AC A1 in its
// page 0 bytes 1 to 3; an image in which each of those bytes is neither 0 nor
// its signature byte is refused when the page is asked for (552 "Signature
// missing in image.").
//
// Scan: table style with none of the table hooks (the engine falls back to
// its own scan when "bad block detection" allows it); the engine asks per
// block which sockets to blank-check, so that a bad block kept in place is
// not checked.
#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "include/Kernel.h"

class BBMgr_MPF_DaVinci : public ControllerEccPartition {
public:
    BBMgr_MPF_DaVinci(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_MPF_DaVinci() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    int GetPreProgBlock(unsigned long i, unsigned long* blk) override;
    int BBMDisturbBlankCheck() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int i, int& page, int& blk) override;
    int BB_TableAnalyzeResult(int i, unsigned short** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(unsigned char* info) override;

protected:
    PartitionMap::Table MapTable() override;
    bool MapPartitions() override;

private:
    // The boot area's first two partitions.
    static constexpr uint32_t kInPlace = 2;
    void SignatureCheck(const unsigned char* page);
};

BB_SCHEME_REGISTER("MPF - Davinci", 284, "..\\BBMgr_MPF_DaVinci", BBMgr_MPF_DaVinci::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ControllerEccPartition::EccStyle kEccStyle{
    .name = "BBMgr_MPF_DaVinci",
    .table = nullptr,
    .setting = "Kernel Block #",
    .setting_default = 50,
    .not_used_level = 2,
};
} // namespace

BBMgr_MPF_DaVinci::BBMgr_MPF_DaVinci(BB_SCHEME_CTOR_PARAMS)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, kStyle, kEccStyle)
{
}

BBMgr_MPF_DaVinci::~BBMgr_MPF_DaVinci() { kern::dbg_printf("BBMgr_MPF_DaVinci: dtor\n"); }

BadBlockMgr* BBMgr_MPF_DaVinci::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_MPF_DaVinci>(params);
}

PartitionMap::Table BBMgr_MPF_DaVinci::MapTable()
{
    PartitionMap::Table t = ControllerEccPartition::MapTable();
    for (uint32_t p = 0; p < kInPlace; ++p)
        m_fill[p] = PartitionMap::Fill::InPlace;
    return t;
}

bool BBMgr_MPF_DaVinci::MapPartitions()
{
    const bool refused = MapBlocks();
    if (m_dwDebugMsg < 2)
        return refused;
    for (int s = 0; s < kMaxSockets; ++s) {
        const BadBlkTable* list = m_bad_blk_list_p[s];
        for (uint32_t p = 0; p < kInPlace && p < m_dwNumParts && list; ++p) {
            if (!IsPartitionUsed(p))
                continue;
            for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k) {
                const uint32_t b = list[k].dwBlkNum;
                if (b < m_dwPartStart[p] || b > m_dwPartEnd[p] || b >= m_dev_blocks)
                    continue;
                PostF("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(p), static_cast<int>(k + 1),
                      static_cast<int>(b), static_cast<int>(m_dwBlockMap[s][b]), static_cast<int>(m_dwPartEnd[p]));
            }
        }
    }
    return refused;
}

void BBMgr_MPF_DaVinci::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                    unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    // The signature belongs to the image: the engine's blank-check question
    // comes with a window of its own, which holds none.
    const bool image = ipi.data_kind == IMG_KIND_BUFFER || ipi.data_kind == IMG_KIND_VELOCAST;
    if (blk < m_dwKernelBlock && blk == 1 && page == 0 && image)
        SignatureCheck(data_p[0]);
    if (blk >= m_dev_blocks || m_dwBlockMap[0] == nullptr)
        return;
    // A block kept in place on one of the socket's bad blocks gets nothing
    // there.
    for (int s = 0; s < kMaxSockets; ++s) {
        const uint32_t phys = m_dwBlockMap[s][blk];
        if (phys >= m_dev_blocks || !ListedBad(s, phys))
            continue;
        mode = DATA_MODE_PER_SOCKET;
        data_p[s] = nullptr;
        if (m_dwDebugMsg != 0 && page == 0)
            PostF("Device bad block igored DUT %x block#: %x", static_cast<unsigned>(SocketNumChange(s + 1)),
                  static_cast<unsigned>(blk));
    }
}

// Refused only when none of bytes 1 to 3 is 0 or its signature byte.
void BBMgr_MPF_DaVinci::SignatureCheck(const unsigned char* page)
{
    static const unsigned char kSignature[3] = {0xED, 0xAC, 0xA1};
    for (int i = 0; i < 3; ++i)
        if (page[1 + i] == 0 || page[1 + i] == kSignature[i])
            return;
    PostF("Image does not have proper Signature- %2X %2X %2X %2X!", page[1], page[2], page[3], page[4]);
    m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_style_p->file, "Signature missing in image.");
}

int BBMgr_MPF_DaVinci::GetPreProgBlock(unsigned long i, unsigned long* blk) { return BadBlockMgr::GetPreProgBlock(i, blk); }
int BBMgr_MPF_DaVinci::BBMDisturbBlankCheck() { return 1; }
int BBMgr_MPF_DaVinci::BB_InitialHandleBBMark() { return BadBlockMgr::BB_InitialHandleBBMark(); }
int BBMgr_MPF_DaVinci::BB_TableQueryPage(int i, int& page, int& blk) { return BadBlockMgr::BB_TableQueryPage(i, page, blk); }
int BBMgr_MPF_DaVinci::BB_TableAnalyzeResult(int i, unsigned short** data)
{
    return BadBlockMgr::BB_TableAnalyzeResult(i, data);
}
int BBMgr_MPF_DaVinci::BB_TableGetNumPages() { return BadBlockMgr::BB_TableGetNumPages(); }
int BBMgr_MPF_DaVinci::BB_GetBadBlockInfo(unsigned char* info) { return BadBlockMgr::BB_GetBadBlockInfo(info); }
