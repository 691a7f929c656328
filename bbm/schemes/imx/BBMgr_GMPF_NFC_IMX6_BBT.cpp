// "Generic MPF NFC IMX6 BBT" (unique ID 326): the i.MX6 form of the i.MX28
// boot partition scheme (ImxBootPartition.h). It also reads "iMX DBBT
// Starting Page #" and prints it; its DBBT pages stay at pages 0 and 4 of
// the DBBT blocks.
#include "bbm/schemes/imx/ImxBootPartition.h"

class BBMgr_GMPF_NFC_IMX6_BBT : public ImxBootPartition {
public:
    BBMgr_GMPF_NFC_IMX6_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Generic MPF NFC IMX6 BBT", 326, "..\\BBMgr_GMPF_NFC_IMX6_BBT", BBMgr_GMPF_NFC_IMX6_BBT::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ImxBootPartition::Variant kVariant{
    .ecc = ImxBootPartition::FamilyEcc("BBMgr_GMPF_NFC_IMX6_BBT"),
    .build_name = "BBMgr_IMX6/iMX28_BBT",
    .build_date = __DATE__,
    .attributes = false,
    .starting_page = true,
};
} // namespace

BBMgr_GMPF_NFC_IMX6_BBT::BBMgr_GMPF_NFC_IMX6_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxBootPartition(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX6_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX6_BBT>(params);
}
