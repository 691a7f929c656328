// "1000 Logical Block Skip 2.0": the plain zone layout, zones of 1024 blocks
// holding 1000 logical blocks each.
#include "bbm/schemes/skip/ZoneSkipScheme.h"
#include "include/Kernel.h"

class BBMgr_2_1000_LogBlock_Skip : public ZoneSkipScheme {
public:
    BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_2_1000_LogBlock_Skip() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    bool BadBlocksReadNotify() override;
};

BB_SCHEME_REGISTER("1000 Logical Block Skip 2.0", 54, "..\\BBMgr_1000_Logical_Block_Skip_2",
                   BBMgr_2_1000_LogBlock_Skip::Construct);

BBMgr_2_1000_LogBlock_Skip::BBMgr_2_1000_LogBlock_Skip(BB_SCHEME_CTOR_PARAMS)
    : ZoneSkipScheme(0, _BBFileName, BB_SCHEME_CTOR_ARGS)
{
}

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() { kern::dbg_printf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

BadBlockMgr* BBMgr_2_1000_LogBlock_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_2_1000_LogBlock_Skip>(params);
}

void BBMgr_2_1000_LogBlock_Skip::Initialize()
{
    ZoneCountSet();
    ZoneCountRequire();
    BadBlockMgr::Initialize();
}

// No zone limit: a zone may hold up to 24 bad blocks. A socket with more,
// whose last logical blocks would share good blocks of the next zone, is
// rejected rather than programmed twice over.
bool BBMgr_2_1000_LogBlock_Skip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return ZoneOverrunCheck();
}
