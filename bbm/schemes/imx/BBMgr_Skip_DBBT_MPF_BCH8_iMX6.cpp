// "Skip DBBT MPF BCH8 iMX6" (unique ID 325): the i.MX6 form of the i.MX28
// boot partition scheme (ImxBootPartition.h). It also reads the sixteen
// partition attributes ("QMP Partition 1 Attribute" .. "QMP Partition 16
// Attribute", each required) and keeps them unused; its build line carries
// the date of its release.
#include "bbm/schemes/imx/ImxBootPartition.h"

class BBMgr_Skip_DBBT_MPF_BCH8_iMX6 : public ImxBootPartition {
public:
    BBMgr_Skip_DBBT_MPF_BCH8_iMX6(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Skip DBBT MPF BCH8 iMX6", 325, "..\\BBMgr_Skip_DBBT_MPF_BCH8_iMX6",
                   BBMgr_Skip_DBBT_MPF_BCH8_iMX6::Construct);

namespace {
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle(_BBFileName);
const ImxBootPartition::Variant kVariant{
    .ecc = ImxBootPartition::FamilyEcc("BBMgr_Skip_DBBT_MPF_BCH8_iMX6"),
    .build_name = "BBMgr_IMX28_BBT",
    .build_date = "Jan 31 2017",
    .attributes = true,
    .starting_page = false,
};
} // namespace

BBMgr_Skip_DBBT_MPF_BCH8_iMX6::BBMgr_Skip_DBBT_MPF_BCH8_iMX6(BB_SCHEME_CTOR_PARAMS)
    : ImxBootPartition(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_Skip_DBBT_MPF_BCH8_iMX6::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_DBBT_MPF_BCH8_iMX6>(params);
}
