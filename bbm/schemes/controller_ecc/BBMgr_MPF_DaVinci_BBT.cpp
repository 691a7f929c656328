#include "bbm/schemes/controller_ecc/BBMgr_MPF_DaVinci_BBT.h"

#include "bbm/codes/BinaryGaloisField.h"
#include "include/Kernel.h"

BB_SCHEME_REGISTER("MPF DavinCi with Bbt", 318, "..\\BBMgr_MPF_DaVinci_BBT", BBMgr_MPF_DaVinci_BBT::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ControllerEccPartition::EccStyle kEccStyle{
    .name = "BBMgr_MPF_DaVinci_BBT",
    .table = &MtdBbtPattern::kD,
    .code = &BBMgr_MPF_DaVinci_BBT::Compute512_ReedSolomon,
    .print_only_with_debug = true,
    .adding_level = 1,
};
} // namespace

BBMgr_MPF_DaVinci_BBT::BBMgr_MPF_DaVinci_BBT(BB_SCHEME_CTOR_PARAMS)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, kStyle, kEccStyle)
{
}

BBMgr_MPF_DaVinci_BBT::~BBMgr_MPF_DaVinci_BBT() { kern::dbg_printf("BBMgr_MPF_DaVinci_BBT: dtor\n"); }

BadBlockMgr* BBMgr_MPF_DaVinci_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_MPF_DaVinci_BBT>(params);
}

void BBMgr_MPF_DaVinci_BBT::Compute512_ReedSolomon(const unsigned char* sector, unsigned char* parity)
{
    ::Compute512_ReedSolomon(sector, parity);
}
