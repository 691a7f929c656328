// "Multiple Parition Skip for MLC" (unique ID 153): the partition layout of
// "Harman Multiple Partition style" (every page size, a 64-entry mark list,
// "DUT<n>" for a socket short of blocks), and while the host programs, every
// image page that is wholly erased data, main and spare, is left unwritten,
// so that an MLC page is programmed only when it carries data. Verify, read
// and blank check take every page.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_SkipMPF_MLC : public QmpPartitionEngine<16> {
public:
    BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPF_MLC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_MLC>(params); }

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // One erased page of m_page_sz_bytes bytes (main and spare, whatever the
    // bus width), from the module's heap.
    uint8_t* m_BlankPage_p = nullptr;

protected:
    void SpecialBBmarkBuild() override { QmpSpecialBBmarkBuild(64); }
};

BB_SCHEME_REGISTER("Multiple Parition Skip for MLC", 153, "..\\BBMgr_SkipMPF_MLC", BBMgr_SkipMPF_MLC::Construct);

namespace {
const BBMgr_SkipMPF_MLC::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "DUT", nullptr, true, true,
};
} // namespace

BBMgr_SkipMPF_MLC::BBMgr_SkipMPF_MLC(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
    m_BlankPage_p = new (std::nothrow) uint8_t[m_page_sz_bytes];
    if (m_BlankPage_p == nullptr) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Not enough memory for the blank page");
        return;
    }
    std::fill_n(m_BlankPage_p, m_page_sz_bytes, uint8_t{0xFF});
}

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC()
{
    kern::dbg_printf("BBMgr_SkipMPF_MLC: dtor\n");
    delete[] m_BlankPage_p;
    m_BlankPage_p = nullptr;
}

void BBMgr_SkipMPF_MLC::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                    unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    const uint32_t* op = m_flash_prog_api_p->CurrentOpGet();
    if (op == nullptr || op[0] != AlgorithmTypes::PROGRAM)
        return;
    // The whole page: on a 16-bit bus main and spare words are twice as many
    // bytes, and a page erased in its first half may carry data in its second.
    // The image page lies wholly inside the window (the base checked it).
    if (std::memcmp(data_p[0], m_BlankPage_p, m_page_sz_bytes) == 0) {
        std::fill_n(data_p, kMaxSockets, nullptr);
        kern::dbg_printf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    }
}
