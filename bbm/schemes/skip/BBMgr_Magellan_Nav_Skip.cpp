// "Magellan Navigation large blocks": "Skip Bad Blocks" on an 8-bit bus with
// the bad-block mark in the low byte of spare word 5.
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Magellan_Nav_Skip : public SkipMarkListScheme {
public:
    using SkipMarkListScheme::SkipMarkListScheme;
    ~BBMgr_Magellan_Nav_Skip() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    int HasSpecialBBmark() override;

    static constexpr uint32_t kListEntries = 64;
};

BB_SCHEME_REGISTER("Magellan Navigation large blocks", 150, "..\\BBMgr_Magellan_Nav_Skip",
                   BBMgr_Magellan_Nav_Skip::Construct);

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() { kern::dbg_printf("BBMgr_Magellan_Nav_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Magellan_Nav_Skip::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Magellan_Nav_Skip>(params);
}

void BBMgr_Magellan_Nav_Skip::Initialize()
{
    if (!m_SpecialBBmark_p) {
        // Only an 8-bit bus is served; the bus is checked before the list is
        // taken, so that a refused device leaves no half-built list behind.
        if (m_dev_word_size != 1) {
            m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                               "device data width specified niether 16 nor 8!?");
            return;
        }
        m_SpecialBBmark_p = MarkListRequire(kListEntries, _BBFileName);
        if (!m_SpecialBBmark_p)
            return;
        m_SpecialBBmark_p[5] = kMarkLowByteAnd;
    }
    BadBlockMgr::Initialize();
}

int BBMgr_Magellan_Nav_Skip::HasSpecialBBmark() { return 1; }
