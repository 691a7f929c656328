// "QMP with BRCM ECC" (unique ID 231): the QMP partition scheme with traces
// of its own around construction, initialisation and destruction.
#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"
#include "include/Kernel.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(BB_SCHEME_CTOR_PARAMS) : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS)
    {
        kern::dbg_printf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    ~BBMgr_QMP_BRCM_ECC() override { kern::dbg_printf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_QMP_BRCM_ECC>(params); }

    void Initialize() override
    {
        kern::dbg_printf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
};

BB_SCHEME_REGISTER("QMP with BRCM ECC", 231, "..\\BBMgr_QMP_BRCM_ECC", BBMgr_QMP_BRCM_ECC::Construct);
