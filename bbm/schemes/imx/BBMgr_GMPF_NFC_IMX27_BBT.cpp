// "Generic MPF IMX27 BBT" (unique ID 270): partitions on the controller-ECC
// template with the i.MX27 controller's main and mirror tables in page 0 of
// the last two blocks, protected by its Hamming codes (ImxHammingTable.h);
// the other pages of those blocks stay unwritten.
#include "bbm/schemes/imx/ImxHammingTable.h"

class BBMgr_GMPF_NFC_IMX27_BBT : public ImxHammingTable {
public:
    BBMgr_GMPF_NFC_IMX27_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Generic MPF IMX27 BBT", 270, "..\\BBMgr_GMPF_NFC_IMX27_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX27_BBT::Construct);

namespace {
// Its errors name the source without the extension.
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle("..\\BBMgr_GMPF_NFC_IMX27_BBT");
const ImxHammingTable::Variant kVariant{
    .ecc = {.name = "BBMgr_GMPF_NFC_IMX27_BBT", .table = &MtdBbtPattern::kI27, .setting_default = 0},
    .from_image = false,
};
} // namespace

BBMgr_GMPF_NFC_IMX27_BBT::BBMgr_GMPF_NFC_IMX27_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxHammingTable(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX27_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX27_BBT>(params);
}
