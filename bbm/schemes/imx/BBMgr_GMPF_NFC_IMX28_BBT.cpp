// "Generic MPF NFC IMX28 BBT" (unique ID 281): the i.MX28 boot partition
// scheme (ImxBootPartition.h): partitions on the controller-ECC template,
// the boot area kept in place, the FCB checked, per-socket DBBT pages and the
// chip-ID page, and the DBBT read back at a re-programming scan.
#include "bbm/schemes/imx/ImxBootPartition.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public ImxBootPartition {
public:
    BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Generic MPF NFC IMX28 BBT", 281, "..\\BBMgr_GMPF_NFC_IMX28_BBT",
                   BBMgr_GMPF_NFC_IMX28_BBT::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ImxBootPartition::Variant kVariant{
    .ecc = ImxBootPartition::FamilyEcc("BBMgr_GMPF_NFC_IMX28_BBT"),
    .build_name = "BBMgr_IMX28_BBT",
    .build_date = __DATE__,
    .attributes = false,
    .starting_page = false,
};
} // namespace

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxBootPartition(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX28_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX28_BBT>(params);
}
