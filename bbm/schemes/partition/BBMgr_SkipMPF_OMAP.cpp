// "Skip with Partition style" (unique ID 120): the skip-partition engine for
// an OMAP boot partition. Partition 1 is the boot partition: each of its
// blocks but the last is selected and receives the image's first block,
// which Initialize copies from the image into the host's work space; the
// reserves of partitions 2 on leave the job, the blocks outside the
// partitions keep the host's selection, and no special-mark list is built.
#include "bbm/schemes/partition/SkipPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_SkipMPF_OMAP : public SkipPartitionEngine<16> {
public:
    BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPF_OMAP() override { kern::dbg_printf("BBMgr_SkipMPF_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_OMAP>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    uint8_t* m_pBootBlockBuf = nullptr; // the host's work space; null until filled
    uint32_t m_dwMainBytes;
    uint32_t m_dwSpareBytes;
    uint32_t m_dwPageBytes;

private:
    bool HasBootPartition() const { return m_dwPartNum > 0; }
    void BootPartitionSelect();
    void BootBlockLoad();
};

BB_SCHEME_REGISTER("Skip with Partition style", 120, "..\\BBMgr_Skip_Partition_OMAP_boot",
                   BBMgr_SkipMPF_OMAP::Construct);

namespace {
const BBMgr_SkipMPF_OMAP::Style kStyle{_BBFileName, false, 1, false};
} // namespace

BBMgr_SkipMPF_OMAP::BBMgr_SkipMPF_OMAP(BB_SCHEME_CTOR_PARAMS)
    : SkipPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle),
      m_dwMainBytes(m_dev_word_size * m_mainarea_sz_words),
      m_dwSpareBytes(m_dev_word_size * m_spare_sz_words),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes)
{
}

void BBMgr_SkipMPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionTableRead();
    // Every block of the boot partition but its last holds data; the last
    // is its reserve.
    if (HasBootPartition())
        m_dwPartLength[0] = m_dwPartSize[0] - 1;
    TableCheck();
    if (HasBootPartition())
        BootPartitionSelect();
    ReserveDeselect();
    m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    BlockMapsAllocate();
    if (HasBootPartition())
        BootBlockLoad();
}

void BBMgr_SkipMPF_OMAP::BootPartitionSelect()
{
    const uint64_t start = m_dwPartStart[0];
    const uint64_t end = std::min<uint64_t>(m_dwPartEnd[0], m_dev_blocks);
    for (uint64_t b = start; b < end; ++b)
        m_flash_prog_api_p->SectorSelSet(1, static_cast<uint32_t>(b), 1);
    if (m_dwPartEnd[0] < m_dev_blocks)
        m_flash_prog_api_p->SectorSelSet(1, m_dwPartEnd[0], 0);
}

// The image's first block, all pages with their spare bytes. A work space
// too small for it, or an image that delivers less, is refused: the boot
// partition would otherwise be programmed and verified with whatever the
// work space held before.
void BBMgr_SkipMPF_OMAP::BootBlockLoad()
{
    const char* file = m_style_p->file;
    FlashProgAPI* host = m_flash_prog_api_p;
    m_pBootBlockBuf = nullptr;
    const uint64_t block_bytes = uint64_t{m_dwPageBytes} * m_pages_per_blk;
    void* work_space = nullptr;
    const uint32_t size = host->WorkSpaceGet(&work_space);
    if (work_space == nullptr || size < block_bytes) {
        RaiseF(545, __LINE__, file, "Work space of %u bytes cannot hold the boot block of %llu bytes", size,
               static_cast<unsigned long long>(block_bytes));
        return;
    }
    const uint32_t delivered = host->ImageBufGet(0, work_space, static_cast<uint32_t>(block_bytes));
    if (delivered != block_bytes) {
        host->ExceptionThrow(552, __LINE__, file, "ImageBufGet Failed");
        return;
    }
    m_pBootBlockBuf = static_cast<uint8_t*>(work_space);
}

void BBMgr_SkipMPF_OMAP::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                     unsigned char** data_p, ImagePageInfo& ipi)
{
    if (!HasBootPartition() || blk > m_dwPartEnd[0] || m_pBootBlockBuf == nullptr) {
        BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
        return;
    }
    if (page >= m_pages_per_blk) {
        m_flash_prog_api_p->ExceptionThrow(40, __LINE__, m_style_p->file, nullptr);
        return;
    }
    mode = DATA_MODE_PER_SOCKET;
    unsigned char* page_p = m_pBootBlockBuf + uint64_t{page} * m_dwPageBytes;
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = page_p;
}
