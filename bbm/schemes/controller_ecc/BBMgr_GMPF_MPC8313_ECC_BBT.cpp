/*
 * Registers scheme 291 and supplies the controller-ECC partition template with a table pattern and
 * a per-sector code function. The template's behaviour is otherwise inherited unchanged.
 */
#include "bbm/schemes/controller_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "bbm/codes/HammingLayouts.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("Generic MPF NFC BBT ECC", 291, "..\\BBMgr_GMPF_MPC8313_ECC_BBT",
                   BBMgr_GMPF_MPC8313_ECC_BBT::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ControllerEccPartition::EccStyle kEccStyle{
    .name = "BBMgr_GMPF_MPC8313_ECC_BBT",
    .table = &MtdBbtPattern::kM,
    .code = [](const unsigned char* sector, unsigned char* code) {
        // The hook takes only a sector and a code pointer, so the offset is fixed at 0 here.
        BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(sector, code, 0);
    },
};
} // namespace

BBMgr_GMPF_MPC8313_ECC_BBT::BBMgr_GMPF_MPC8313_ECC_BBT(BB_SCHEME_CTOR_PARAMS)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, kStyle, kEccStyle)
{
}

BBMgr_GMPF_MPC8313_ECC_BBT::~BBMgr_GMPF_MPC8313_ECC_BBT() { kern::dbg_printf("BBMgr_GMPF_MPC8313_ECC_BBT: dtor\n"); }

BadBlockMgr* BBMgr_GMPF_MPC8313_ECC_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_MPC8313_ECC_BBT>(params);
}

// The leading :: in the body selects the free function of the same name; without it the call would
// find this member and recurse without end.
void BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(const unsigned char* buffer, unsigned char* code, uint32_t offset)
{
    ::Compute512_MPC8313(buffer, code, offset);
}
