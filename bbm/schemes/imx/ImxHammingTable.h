// The partition schemes with a table for the older i.MX NAND controllers and
// their Hamming codes ("Generic MPF IMX27 BBT" 270, "Generic MPF NFC_IMX_ECC
// & BBT" 173): one class on the controller-ECC partition template.
//
// Partitions, checks, selection and maps are the template's; its "BBT
// Enabled" turns the table on with 0, which is also its value when the
// feature is absent (these schemes write their table unless told not to).
// The table page has T = main words / 4 table bytes from byte 0, covering
// 4 T blocks, the signature at T and at T + 6 .. T + 10 the 24-bit Hamming
// code of bytes 0 .. 511 and the 10-bit code of bytes T .. T + 2 (least
// significant byte first; the top byte holds bits 8 and 9); on a 16-bit bus
// the page's byte pairs are exchanged before the codes. A device of more
// than 4 T blocks, or a page shorter than T + 11 bytes, is refused.
//
//   270 (MtdBbtPattern::kI27)  main and mirror: page 0 of logical blocks
//       m_dev_blocks - 1 ("Bbt0") and m_dev_blocks - 2 ("1tbB") built per
//       socket on an erased page, every other page of those blocks left
//       unwritten.
//   173 (MtdBbtPattern::kIH)   one table: page 0 of the last block, per
//       socket on a copy of the image's page, which must carry "Bbt0" 01 FF
//       at its start or at T; "Bbt0" 01 FF is written at T.
//
// The bad blocks of a later job come from the engine's own mark scan.
#pragma once

#include <cstdint>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"

class ImxHammingTable : public ControllerEccPartition {
public:
    struct Variant {
        EccStyle ecc;     // table: kI27 or kIH
        bool from_image;  // the one table of the image page (173), else main and mirror
    };

    ImxHammingTable(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant);
    ~ImxHammingTable() override;

    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    int BB_QueryStyle() override;

    // Bytes of the table area.
    uint32_t TableBytes() const { return MtdBbtPattern::TableAreaBytes(m_mainarea_sz_words); }

protected:
    // A device of more than 4 T blocks, or a page shorter than T + 11.
    void TableGeometryCheck() override;

private:
    void HammingTablePage(int s, unsigned long blk, const unsigned char* image);
    // 173: the image page carries the table's signature.
    void ImageSignatureCheck(const unsigned char* image, unsigned long page);

    const Variant* m_variant_p;
};
