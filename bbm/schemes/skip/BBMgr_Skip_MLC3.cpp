// "Skip bad blocks MLC3": "Skip Bad Blocks" placement; while the host
// programs, every page whose whole image data (main and spare) is erased
// data is left unwritten, so that an MLC page is programmed only when it
// carries data.
#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_MLC3 : public SkipStyleScheme {
public:
    BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_MLC3() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_MLC3>(params); }

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

private:
    // One erased page of main and spare bytes, whatever the bus width: a
    // page is left out only when all of it is erased.
    uint8_t* m_BlankPage_p = nullptr;
};

BB_SCHEME_REGISTER("Skip bad blocks MLC3", 139, "..\\BBMgr_Skip_MLC3", BBMgr_Skip_MLC3::Construct);

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(BB_SCHEME_CTOR_PARAMS) : SkipStyleScheme(BB_SCHEME_CTOR_ARGS)
{
    // Without the page nothing is ever left out: every page is programmed.
    m_BlankPage_p = new (std::nothrow) uint8_t[m_page_sz_bytes];
    if (m_BlankPage_p)
        memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3()
{
    kern::dbg_printf("BBMgr_Skip_MLC3: dtor\n");
    delete[] m_BlankPage_p;
    m_BlankPage_p = nullptr;
}

void BBMgr_Skip_MLC3::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                  unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    // Only programming leaves pages out; verify compares every page, so the
    // pages left erased are checked to be erased.
    const uint32_t* op = m_flash_prog_api_p->CurrentOpGet();
    if (op == nullptr || op[0] != AlgorithmTypes::PROGRAM || m_BlankPage_p == nullptr)
        return;
    // The default check keeps the whole page inside the host window.
    if (memcmp(data_p[0], m_BlankPage_p, m_page_sz_bytes) == 0) {
        std::fill_n(data_p, kMaxSockets, nullptr);
        kern::dbg_printf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
    }
}
