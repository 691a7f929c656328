// "Skip With ReedSolomonECC": "Skip Bad Blocks" with one logical block more
// in the programming range. Despite the name no code is generated or
// checked: the page buffers, the mark position and the table flag it keeps
// are read by nothing.
#include <algorithm>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "include/Kernel.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~BBMgr_Skip_With_ReedSolomonECC() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    uint32_t NumBlocksProgGet() override;
    bool BadBlocksReadNotify() override;

    // Swaps the two bytes of every 16-bit pair of the buffer.
    virtual void SwapBuff(unsigned char* buffer, unsigned long length);

    uint16_t m_wLastProgBlock = 0;
    bool m_bSetBBTable = false;
    uint32_t m_dwMarkPosition = 0;
    unsigned char* m_PageBuf_p[kMaxSockets] = {}; // main plus spare bytes each, host memory
};

BB_SCHEME_REGISTER("Skip With ReedSolomonECC", 242, "..\\BBMgr_Skip_With_ReedSolomonECC",
                   BBMgr_Skip_With_ReedSolomonECC::Construct);

BBMgr_Skip_With_ReedSolomonECC::~BBMgr_Skip_With_ReedSolomonECC()
{
    for (unsigned char*& buffer : m_PageBuf_p) {
        if (buffer) {
            m_flash_prog_api_p->MemFree(buffer);
            buffer = nullptr;
        }
    }
    kern::dbg_printf("BBMgr_MTK6516: dtor\n");
}

BadBlockMgr* BBMgr_Skip_With_ReedSolomonECC::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_With_ReedSolomonECC>(params);
}

void BBMgr_Skip_With_ReedSolomonECC::Initialize()
{
    BadBlockMgr::Initialize();
    uint32_t position = 0;
    if (m_flash_prog_api_p->SFValueGet("BB: mark position", &position))
        m_dwMarkPosition = position == 0x0FFFFFFF ? 0 : position;
    for (unsigned char*& buffer : m_PageBuf_p) {
        if (buffer)
            continue;
        buffer = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(m_page_total_bytes));
        if (!buffer) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for m_PageBuf_p");
            return;
        }
        memset(buffer, 0, m_page_total_bytes);
    }
    m_wLastProgBlock = static_cast<uint16_t>(NumBlocksProgGet() - 1);
    kern::dbg_printf("BBMgr_Skip_With_Hamming_ECC::Initialize\n");
}

uint32_t BBMgr_Skip_With_ReedSolomonECC::NumBlocksProgGet()
{
    // One block more than "Skip Bad Blocks", but never past the programming
    // range: a block beyond it has no image data to program.
    return std::min(BBMgr_Skip::NumBlocksProgGet() + 1, m_img_blocks);
}

bool BBMgr_Skip_With_ReedSolomonECC::BadBlocksReadNotify()
{
    const bool declined = BadBlockMgr::BadBlocksReadNotify();
    uint32_t fill = 0;
    m_flash_prog_api_p->SFValueGet("Fill00 to Initial BB", &fill);
    m_bSetBBTable = true;
    kern::dbg_printf("m_bSetBBTable = %d\n", m_bSetBBTable ? 1 : 0);
    return declined;
}

void BBMgr_Skip_With_ReedSolomonECC::SwapBuff(unsigned char* buffer, unsigned long length)
{
    for (unsigned long k = 0; k + 1 < length; k += 2)
        std::swap(buffer[k], buffer[k + 1]);
}
