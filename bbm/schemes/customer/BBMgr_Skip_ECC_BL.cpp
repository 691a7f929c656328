// "Skip ECC BL" (unique ID 261): the QMP partition engine with a boot page.
// Page 0 of logical block 0 is rebuilt per socket: main bytes 8 to 39 name
// the physical blocks (low 8 bits) of logical blocks 1 to 32 on that socket,
// the rest of the main area is the image's, and the spare area holds the
// SmartMedia code of each of the first eight 256-byte chunks (ecc2, ecc1,
// ecc3 at main + 4j), computed after the record is placed; every other
// spare byte of that page is 0xFF. Every other page is the image's.
//
// No page-size refusal but for main areas below the eight chunks; the QMP
// mark list is built for main areas of 512, 2048 and 4096 bytes but not
// offered, so the engine scans with its usual marks.
#include <algorithm>

#include "bbm/schemes/customer/CustomerCodes.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Skip_ECC_BL : public QmpPartitionEngine<16> {
public:
    BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_ECC_BL() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Skip_ECC_BL>(params); }

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    uint16_t* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

    static constexpr uint32_t kRecordBytes = 34;
    static constexpr uint32_t kRecordAt = 8;
    static constexpr uint32_t kRecordPlaced = 32;
    static constexpr uint32_t kChunks = 8;
    static constexpr uint32_t kChunk = 256;

    // ---- Members after the QMP block (host memory) ----
    unsigned char* m_BootRecord_p[4] = {};
    unsigned char* m_BootPage_p[4] = {};

protected:
    void SpecialBBmarkBuild() override { UsualPagesSpecialBBmarkBuild(); }

private:
    void BootPageBuild(int s, const unsigned char* image);
};

BB_SCHEME_REGISTER("Skip ECC BL", 261, "..\\BBMgr_Skip_ECC_BL", BBMgr_Skip_ECC_BL::Construct);

namespace {
const BBMgr_Skip_ECC_BL::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", nullptr, true, true,
};
} // namespace

BBMgr_Skip_ECC_BL::BBMgr_Skip_ECC_BL(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL()
{
    kern::dbg_printf("BBMgr_Skip_ECC_BL: dtor\n");
    for (int s = 0; s < kMaxSockets; ++s) {
        for (unsigned char** p : {&m_BootRecord_p[s], &m_BootPage_p[s]}) {
            if (*p)
                m_flash_prog_api_p->MemFree(*p);
            *p = nullptr;
        }
    }
}

void BBMgr_Skip_ECC_BL::Initialize()
{
    QmpPartitionEngine::Initialize();
    // The eight chunks lie in the main area, their codes in the spare area.
    if (m_mainarea_sz_bytes < kChunks * kChunk) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Page Size is not supported");
        return;
    }
    const uint64_t page_bytes = uint64_t{m_page_total_bytes} + 100;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_BootRecord_p[s] == nullptr)
            m_BootRecord_p[s] = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(kRecordBytes));
        if (m_BootPage_p[s] == nullptr && page_bytes <= 0xFFFFFFFFu)
            m_BootPage_p[s] = static_cast<unsigned char*>(m_flash_prog_api_p->MemAlloc(static_cast<uint32_t>(page_bytes)));
        if (m_BootRecord_p[s] == nullptr || m_BootPage_p[s] == nullptr) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "No enough memory for the boot page");
            return;
        }
        std::fill_n(m_BootRecord_p[s], kRecordBytes, 0xFF);
        std::fill_n(m_BootPage_p[s], page_bytes, 0xFF);
    }
}

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify()
{
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused)
        refused = MapBlocks();
    // Byte i: the low 8 bits of logical block i + 1's physical block; the
    // record stops at the map's end.
    for (int s = 0; s < kMaxSockets; ++s) {
        unsigned char* record = m_BootRecord_p[s];
        const uint32_t* map = m_dwBlockMap[s];
        if (record == nullptr || map == nullptr)
            continue;
        for (uint32_t i = 0; i + 1 < kRecordBytes; ++i)
            record[i] = i + 1 < m_dev_blocks ? static_cast<unsigned char>(map[i + 1]) : 0xFF;
        record[kRecordBytes - 1] = 0xFF;
    }
    return refused;
}

void BBMgr_Skip_ECC_BL::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                    ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (blk != 0 || page != 0)
        return;
    mode = DATA_MODE_PER_SOCKET;
    const unsigned char* image = data_p[0];
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_BootPage_p[s] == nullptr || m_BootRecord_p[s] == nullptr)
            continue;
        BootPageBuild(s, image);
        data_p[s] = m_BootPage_p[s];
    }
}

void BBMgr_Skip_ECC_BL::BootPageBuild(int s, const unsigned char* image)
{
    unsigned char* page = m_BootPage_p[s];
    const uint32_t main = m_mainarea_sz_bytes;
    std::fill_n(page, m_page_total_bytes, 0xFF);
    // The main area once, whatever the bus width.
    std::copy_n(image, main, page);
    std::copy_n(m_BootRecord_p[s], kRecordPlaced, page + kRecordAt);
    for (uint32_t j = 0; j < kChunks; ++j) {
        unsigned char ecc1, ecc2, ecc3;
        SmartMediaEcc21(page + kChunk * j, &ecc1, &ecc2, &ecc3);
        unsigned char* code = page + main + 4 * j;
        code[0] = ecc2;
        code[1] = ecc1;
        code[2] = ecc3;
    }
}
