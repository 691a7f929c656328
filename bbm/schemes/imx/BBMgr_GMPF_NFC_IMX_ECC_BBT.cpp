// "Generic MPF NFC_IMX_ECC & BBT" (unique ID 173): partitions on the
// controller-ECC template; the image's table page at page 0 of the last
// block is rewritten per socket with that socket's bad blocks and the i.MX
// Hamming codes (ImxHammingTable.h). An image page without the table's
// signature is refused (552 "Bbt0 Signature not found in image.bin").
#include "bbm/schemes/imx/ImxHammingTable.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public ImxHammingTable {
public:
    BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Generic MPF NFC_IMX_ECC & BBT", 173, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct);

namespace {
// Its errors name the source without the extension.
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle("..\\BBMgr_GMPF_NFC_IMX_ECC_BBT");
const ImxHammingTable::Variant kVariant{
    .ecc = {.name = "BBMgr_GMPF_NFC_IMX_ECC_BBT", .table = &MtdBbtPattern::kIH, .setting_default = 0},
    .from_image = true,
};
} // namespace

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxHammingTable(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX_ECC_BBT>(params);
}
