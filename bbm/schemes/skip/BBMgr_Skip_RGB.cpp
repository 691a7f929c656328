// "Skip with Required Good Blocks": "Skip Bad Blocks" for large-page devices
// with a required good area that the host must name.
#include "bbm/schemes/skip/RequiredGoodSkipScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_RGB : public RequiredGoodSkipScheme {
public:
    BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_RGB() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

protected:
    void RequiredGoodAreaSet() override;
};

BB_SCHEME_REGISTER("Skip with Required Good Blocks", 94, "..\\BBMgr_Skip_RGB", BBMgr_Skip_RGB::Construct);

namespace {
// The mark is the low byte of spare word 5.
const RequiredGoodSkipScheme::MarkCode kMarks8[] = {{5, 3}};
} // namespace

BBMgr_Skip_RGB::BBMgr_Skip_RGB(BB_SCHEME_CTOR_PARAMS)
    : RequiredGoodSkipScheme("BBMgr_Skip_RGB", kMarks8, 1, _BBFileName, BB_SCHEME_CTOR_ARGS)
{
}

BBMgr_Skip_RGB::~BBMgr_Skip_RGB() { kern::dbg_printf("BBMgr_Skip_RGB: dtor\n"); }

BadBlockMgr* BBMgr_Skip_RGB::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_RGB>(params); }

void BBMgr_Skip_RGB::RequiredGoodAreaSet()
{
    // The base's Initialize has read the same two features and refused an
    // area beyond the device.
    if (!m_flash_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_dwReqGoodStart)) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "Missed Special Feature 'Required good block area: Start block'");
        return;
    }
    if (!m_flash_prog_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_dwReqGoodCount)) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "Missed Special Feature 'Required good block area: Number of blocks'");
        return;
    }
    kern::dbg_printf("RequiredGood Block start=#%u, Number of Required good block=#%u\n", m_dwReqGoodStart,
                     m_dwReqGoodCount);
}
