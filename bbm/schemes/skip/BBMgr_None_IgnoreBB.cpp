// "None_IgnoreBB": nothing is remapped, logical block n is physical block n
// on every socket. A block that is bad on a socket is not written there: its
// image data is dropped on that socket while the other sockets program the
// block normally. No number or position of bad blocks rejects a device.
#include <algorithm>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/skip/SocketBlockMaps.h"
#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

class BBMgr_None_IgnoreBB : public BadBlockMgr {
public:
    BBMgr_None_IgnoreBB(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_None_IgnoreBB() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_None_IgnoreBB>(params); }

    void Initialize() override;
    void BlockNumTranslate(unsigned long blk, unsigned long* phys) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    void PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p, ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Rebuilds the maps from the bad-block lists.
    bool MapBlocks();

private:
    // Per socket, one entry per device block: the block itself, or 0 for a
    // block listed bad on that socket (block 0 is 0 either way).
    uint32_t* m_dwBlockMap[kMaxSockets] = {};
};

BB_SCHEME_REGISTER("None_IgnoreBB", 273, "..\\BBMgr_None_IgnoreBB", BBMgr_None_IgnoreBB::Construct);

BBMgr_None_IgnoreBB::BBMgr_None_IgnoreBB(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS)
{
    // Offset 1 selects the mark at word 48 of a 2048-word main area.
    MarkOffsetFeatureApply(48, __LINE__, _BBFileName);
}

BBMgr_None_IgnoreBB::~BBMgr_None_IgnoreBB()
{
    kern::dbg_printf("BBMgr_None: dtor\n");
    SocketBlockMaps::Release(*this, m_dwBlockMap);
}

void BBMgr_None_IgnoreBB::Initialize()
{
    BadBlockMgr::Initialize();
    SocketBlockMaps::Allocate(*this, m_dwBlockMap, _BBFileName);
    // Until the first scan no block is known bad.
    MapBlocks();
}

bool BBMgr_None_IgnoreBB::MapBlocks()
{
    for (int s = 0; s < kMaxSockets; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            map[b] = b;
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum < m_dev_blocks)
                map[m_bad_blk_list_p[s][k].dwBlkNum] = 0;
    }
    return false;
}

bool BBMgr_None_IgnoreBB::BadBlocksReadNotify() { return MapBlocks(); }

void BBMgr_None_IgnoreBB::BlockNumTranslate(unsigned long blk, unsigned long* phys)
{
    // Past the maps (a read range beyond the device) nothing is remapped.
    for (int s = 0; s < kMaxSockets; ++s)
        phys[s] = blk < m_dev_blocks ? m_dwBlockMap[s][blk] : blk;
}

uint32_t BBMgr_None_IgnoreBB::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks); }

uint32_t BBMgr_None_IgnoreBB::NumBlocksReadGet() { return m_img_blocks; }

void BBMgr_None_IgnoreBB::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode,
                                      unsigned char** data_p, ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    if (blk == 0 || blk >= m_dev_blocks)
        return;
    bool dropped = false;
    for (int s = 0; s < kMaxSockets; ++s) {
        if (m_dwBlockMap[s][blk] != 0)
            continue;
        dropped = true;
        data_p[s] = nullptr;
        if (page == 0)
            kern::dbg_printf("   Drop Block %d, Skt %d\n", static_cast<int>(blk), 4 - s);
    }
    if (dropped)
        mode = DATA_MODE_PER_SOCKET;
}

void BBMgr_None_IgnoreBB::PageDataGetRead(unsigned long blk, unsigned long page, unsigned char*& data_p,
                                          ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGetRead(blk, page, data_p, ipi);
    // A block bad on the socket being read has no data of its own there: its
    // translation (block 0) would put block 0's data at its place in the
    // read image.
    uint16_t dut = 1;
    LM_Phapi::ActiveReadDUTGet(&dut);
    const int s = dut - 1;
    if (blk != 0 && blk < m_dev_blocks && s >= 0 && s < kMaxSockets && m_dwBlockMap[s][blk] == 0)
        data_p = nullptr;
}
