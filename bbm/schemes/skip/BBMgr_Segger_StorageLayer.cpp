#include "bbm/schemes/skip/BBMgr_Segger_StorageLayer.h"

#include <cstring>
#include <utility>

#include "bbm/codes/BBMgr_ECC.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Skip with Segger StorageLayer", 310, "..\\BBMgr_Segger_StorageLayer",
                   BBMgr_Segger_StorageLayer::Construct);

namespace {

constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kChunks = kMainBytes / kChunkBytes;
// Where each chunk's stored bytes go, from the first spare byte.
constexpr uint32_t kChunkSpareOffset[kChunks] = {13, 8, 29, 24, 45, 40, 61, 56};
// Spare bytes the layout reaches: up to the last 4-byte group.
constexpr uint32_t kSpareBytesUsed = 64;

} // namespace

// The address of bit b of byte i differs from the plain byte address i * 8 + b
// only in bits 3 and 4, which are byte-address bits 0 and 1 complemented. A
// complemented address bit swaps Pk and P'k. So V is the 256-byte Hamming
// code: the 512-byte code of the chunk followed by zeros (whose line pairs of
// byte-address bits 0 and 1 make_ecc_512 gives swapped), with the pair of
// address bit 8 dropped.
uint32_t FS__ECC256_Calc(const uint8_t* data)
{
    uint8_t sector[2 * kChunkBytes] = {};
    std::memcpy(sector, data, kChunkBytes);
    make_ecc_512(sector);
    const uint32_t v = uint32_t(ecc_gen[0]) | uint32_t(ecc_gen[1]) << 8 | uint32_t(ecc_gen[2] & 0xFCu) << 16;
    return v ^ 0xFCFFFFu;
}

void FS__ECC256_Store(uint8_t* out, uint32_t ecc)
{
    out[0] = uint8_t(ecc >> 8);
    out[1] = uint8_t(ecc);
    out[2] = uint8_t((ecc >> 16) | 3u);
}

BBMgr_Segger_StorageLayer::BBMgr_Segger_StorageLayer(BB_SCHEME_CTOR_PARAMS) : BBMgr_Segger(BB_SCHEME_CTOR_ARGS)
{
    kern::dbg_printf("BBMgr_Segger_StorageLayer: Ctor\n");
}

BBMgr_Segger_StorageLayer::~BBMgr_Segger_StorageLayer() { kern::dbg_printf("BBMgr_Segger_StorageLayer: dtor\n"); }

BadBlockMgr* BBMgr_Segger_StorageLayer::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Segger_StorageLayer>(params);
}

void BBMgr_Segger_StorageLayer::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Current only support 2048 bytes devices.");
        return;
    }
    // The codes would otherwise be written past the page.
    if (m_spare_sz_bytes < kSpareBytesUsed) {
        RaiseF(553, __LINE__, _BBFileName, "Spare area of %u bytes too small for the ECC layout of %u bytes.",
               m_spare_sz_bytes, kSpareBytesUsed);
        return;
    }
    PageBuffersPrepare(_BBFileName);
}

void BBMgr_Segger_StorageLayer::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                            unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk == 0)
        CaculateEccAndStore(data_p);
}

void BBMgr_Segger_StorageLayer::CaculateEccAndStore(unsigned char** data_p)
{
    uint8_t* work = m_PageBuf_p[0];
    std::memcpy(work, data_p[0], m_page_sz_bytes);
    uint8_t* spare = work + m_mainarea_sz_bytes;
    for (uint32_t c = 0; c < kChunks; ++c) {
        const uint32_t offset = kChunkSpareOffset[c];
        FS__ECC256_Store(spare + offset, FS__ECC256_Calc(work + kChunkBytes * c));
        uint8_t* group = spare + (offset & ~1u);
        std::swap(group[0], group[1]);
        std::swap(group[2], group[3]);
    }
    for (int s = 0; s < kMaxSockets; ++s)
        data_p[s] = work;
}
