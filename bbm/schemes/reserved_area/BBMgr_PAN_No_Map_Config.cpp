// "PAN No Map Config style" (unique ID 169): the PAN boot area, a socket
// rejected when more of its bad blocks lie inside the boot area than "# of
// Allowable Bad Blocks in Boot Area" allows (the reserve by default).
#include "bbm/schemes/reserved_area/PanNoMapScheme.h"
#include "include/Kernel.h"

class BBMgrPAN_No_Map_Config : public PanNoMapScheme {
public:
    BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrPAN_No_Map_Config() override { kern::dbg_printf("BBMgrPAN_No_Map_Config: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgrPAN_No_Map_Config>(params);
    }

    uint32_t m_dwAllowedBadBlocks = 0;

protected:
    void LimitRead() override
    {
        m_dwAllowedBadBlocks = m_dwReservedBlocks;
        uint32_t value = m_dwAllowedBadBlocks;
        if (m_flash_prog_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &value))
            m_dwAllowedBadBlocks = value;
    }
    bool OverLimit(int s) override
    {
        uint32_t inside = 0;
        for (uint32_t k = 0; k < m_bad_blk_listed[s]; ++k)
            if (m_bad_blk_list_p[s][k].dwBlkNum < m_dwBootAreaBlocks)
                ++inside;
        if (inside <= m_dwAllowedBadBlocks)
            return false;
        PostF("Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
              static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(inside));
        return true;
    }
};

BB_SCHEME_REGISTER("PAN No Map Config style", 169, "..\\BBMgr_PAN_No_Map_Config.cpp",
                   BBMgrPAN_No_Map_Config::Construct);

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(BB_SCHEME_CTOR_PARAMS)
    : PanNoMapScheme(BB_SCHEME_CTOR_ARGS, _BBFileName, {162, 351})
{
}
