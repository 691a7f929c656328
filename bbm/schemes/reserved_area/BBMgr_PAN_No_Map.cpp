// "PAN No Map style" (unique ID 127): the PAN boot area, a socket with more
// listed bad blocks than the reserve rejected.
#include "bbm/schemes/reserved_area/PanNoMapScheme.h"
#include "include/Kernel.h"

class BBMgrPAN_No_Map : public PanNoMapScheme {
public:
    BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS);
    ~BBMgrPAN_No_Map() override { kern::dbg_printf("BBMgrPAN_No_Map: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgrPAN_No_Map>(params); }

protected:
    bool OverLimit(int s) override
    {
        if (m_bad_blk_listed[s] <= m_dwReservedBlocks)
            return false;
        PostF("Too many bad blocks in SKT%d (%d bad blks)", static_cast<int>(SocketNumChange(s + 1)),
              static_cast<int>(m_bad_blk_listed[s]));
        return true;
    }
};

BB_SCHEME_REGISTER("PAN No Map style", 127, "..\\BBMgr_PAN_No_Map.cpp", BBMgrPAN_No_Map::Construct);

BBMgrPAN_No_Map::BBMgrPAN_No_Map(BB_SCHEME_CTOR_PARAMS) : PanNoMapScheme(BB_SCHEME_CTOR_ARGS, _BBFileName, {158, 328}) {}
