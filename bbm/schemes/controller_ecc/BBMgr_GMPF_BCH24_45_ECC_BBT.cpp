/*
 * Registers scheme 304 and supplies the controller-ECC partition template with its settings; the
 * class adds no page handling of its own.
 */
#include "bbm/schemes/controller_ecc/BBMgr_GMPF_BCH24_45_ECC_BBT.h"

#include "include/Kernel.h"

// ID 291 is registered under the same display name, so the number and the path tell the two apart.
BB_SCHEME_REGISTER("Generic MPF NFC BBT ECC", 304, "..\\BBMgr_GMPF_BCH24_45_ECC_BBT",
                   BBMgr_GMPF_BCH24_45_ECC_BBT::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
// No code function is named here, so that member keeps its default.
const ControllerEccPartition::EccStyle kEccStyle{
    .name = "BBMgr_GMPF_BCH24_45_ECC_BBT",
    .table = &MtdBbtPattern::kB,
};
} // namespace

BBMgr_GMPF_BCH24_45_ECC_BBT::BBMgr_GMPF_BCH24_45_ECC_BBT(BB_SCHEME_CTOR_PARAMS)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, kStyle, kEccStyle)
{
}

BBMgr_GMPF_BCH24_45_ECC_BBT::~BBMgr_GMPF_BCH24_45_ECC_BBT() { kern::dbg_printf("BBMgr_GMPF_BCH24_45_ECC_BBT: dtor\n"); }

BadBlockMgr* BBMgr_GMPF_BCH24_45_ECC_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_BCH24_45_ECC_BBT>(params);
}
