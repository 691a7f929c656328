/*
 * Replaces table pages of the image with pages that list each socket's own bad blocks and carry
 * Hamming codes. PageDataGet takes the image page from the base manager, decides whether the block
 * and page belong to a table, and has HammingTablePage build one page per socket in m_TablePage_p,
 * which data_p then points at. The bad-block lists must be filled before that; pages of other
 * blocks pass through as common image data.
 */
#include "bbm/schemes/imx/ImxHammingTable.h"

#include <algorithm>
#include <cstring>

#include "bbm/schemes/imx/ImxCodes.h"

namespace {
// The image page's signature of scheme 173.
constexpr uint8_t kImageSignature[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
} // namespace

ImxHammingTable::ImxHammingTable(BB_SCHEME_CTOR_PARAMS, const Style& qmp, const Variant& variant)
    : ControllerEccPartition(BB_SCHEME_CTOR_ARGS, qmp, variant.ecc), m_variant_p(&variant)
{
}

ImxHammingTable::~ImxHammingTable() = default;

void ImxHammingTable::TableGeometryCheck()
{
    // The table's bytes cover 4 T blocks and its codes end at T + 11.
    const uint64_t t = TableBytes();
    // A table byte covers four blocks, so T = 512 serves up to 2,048 blocks and needs a page of at
    // least 523 bytes. The 64-bit T keeps 4 * t from overflowing.
    if (TableOn() && (uint64_t{m_dev_blocks} > 4 * t || t + 11 > m_page_sz_bytes))
        RaiseF(553, __LINE__, m_style_p->file,
               "The bad block table (%u bytes, its codes ending at byte %u) holds %llu blocks; the device has %u "
               "blocks in pages of %u bytes",
               static_cast<unsigned>(t), static_cast<unsigned>(t + 11), static_cast<unsigned long long>(4 * t),
               m_dev_blocks, m_page_sz_bytes);
}

void ImxHammingTable::PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                                  ImagePageInfo& ipi)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data_p, ipi);
    mode = DATA_MODE_COMMON;
    if (!TableOn())
        return;
    if (m_variant_p->from_image) {
        if (blk != m_dev_blocks - 1 || page != 0)
            return;
        ImageSignatureCheck(data_p[0], page);
    } else {
        if (blk < static_cast<uint32_t>(m_dev_blocks - 2))
            return;
        if (page != 0) {
            // The rest of the table blocks stays erased.
            std::fill_n(data_p, kMaxSockets, nullptr);
            return;
        }
    }
    mode = DATA_MODE_PER_SOCKET;
    // Kept aside because the loop replaces data_p[0] in its first pass; otherwise the later
    // sockets would be handed socket 0's finished table as their image.
    const unsigned char* image = data_p[0];
    for (int s = 0; s < kMaxSockets; ++s) {
        HammingTablePage(s, blk, image);
        data_p[s] = m_TablePage_p[s];
    }
}

// The signature is looked for where the image's tables have it: at the
// page's start, or where the table puts it.
void ImxHammingTable::ImageSignatureCheck(const unsigned char* image, unsigned long page)
{
    const uint64_t t = TableBytes();
    // The second place is compared only when all six bytes fit in the page, so a short page is not
    // read past its end.
    if (std::memcmp(image, kImageSignature, sizeof kImageSignature) == 0 ||
        (t + sizeof kImageSignature <= m_page_sz_bytes &&
         std::memcmp(image + t, kImageSignature, sizeof kImageSignature) == 0))
        return;
    PostF("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
    m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_style_p->file, "Bbt0 Signature not found in image.bin");
}

void ImxHammingTable::HammingTablePage(int s, unsigned long blk, const unsigned char* image)
{
    const MtdBbtPattern& layout = *m_ecc_p->table;
    unsigned char* page = m_TablePage_p[s];
    const uint32_t t = TableBytes();
    layout.Fill(page, m_page_sz_bytes, image);
    // Where the image page is kept, its table area is wiped to 0xFF first, or the image's own
    // marks would remain beside this socket's.
    if (layout.keep_image)
        std::fill_n(page, t, 0xFF);
    layout.Stamp(page, t, blk == m_dev_blocks - 2, 1);
    layout.MarkList(page, m_dev_blocks, m_bad_blk_list_p[s], m_bad_blk_listed[s], [](uint32_t, uint32_t) {});
    // The codes are taken over the exchanged bytes, and the 10-bit code reads the signature at T,
    // so stamp, marks and exchange must all be done before the codes.
    if (m_dev_word_size == 2)
        SwapEndianBuff(page, m_page_sz_bytes);
    layout.Codes(page, m_page_sz_bytes, t, [&](uint32_t, const uint8_t* sector, uint8_t* code) {
        const uint32_t main = make_ecc_512byte(sector);
        const uint32_t spare = make_ecc_3byte(page + t);
        code[0] = static_cast<uint8_t>(main);
        code[1] = static_cast<uint8_t>(main >> 8);
        code[2] = static_cast<uint8_t>(main >> 16);
        code[3] = static_cast<uint8_t>(spare);
        code[4] = static_cast<uint8_t>((spare >> 8) & 0x3);
    });
}

int ImxHammingTable::BB_QueryStyle() { return 0; }
