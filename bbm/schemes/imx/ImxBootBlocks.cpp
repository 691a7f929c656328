/*
 * Checks an image's FCB page, builds the DBBT header and list pages of each socket, lays out the
 * chip-ID page, and reads DBBT pages back into a per-block map of bad sockets. The build path is
 * Allocate, then TemplateLoad for the image's header page, then DbbtBuild for a socket's bad
 * blocks, which leaves two coded pages in that socket's buffers. Reading back starts with
 * ReadBackStart and needs a block's header page before its list page. The page buffers come from
 * the scheme's programming API and go back through it, so the scheme must outlive this object.
 */
#include "bbm/schemes/imx/ImxBootBlocks.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "bbm/schemes/controller_ecc/ControllerEccPartition.h"
#include "bbm/schemes/imx/ImxCodes.h"
#include "include/Kernel.h"

namespace {

constexpr const char* kMallocFailed = "Malloc is not successful.";
constexpr uint8_t kDbbt[4] = {'D', 'B', 'B', 'T'};

// FCB page.
constexpr uint32_t kFcbChecksumAt = 12;
constexpr uint32_t kFcbSumFirst = 16;
// The sum covers bytes 16 to 523: it starts just past the four checksum bytes at 12 and stops
// where the parity begins.
constexpr uint32_t kFcbSumBytes = 508;
constexpr uint32_t kFcbFirst = 12;
constexpr uint32_t kFcbBytes = 512;
// One parity byte for each of the 512 bytes from 12 on, so byte 12 + i has its parity at 524 + i
// and the last one lies at 1,035.
constexpr uint32_t kFcbParityAt = 524;

// DBBT header page.
constexpr uint32_t kHeaderChecksumAt = 10;
constexpr uint32_t kHeaderSumFirst = 14;
// Bytes 14 to 521 are summed, which takes in the signature, the count and the page number, but not
// the checksum at 10 to 13.
constexpr uint32_t kHeaderSumBytes = 508;
constexpr uint32_t kHeaderSignatureAt = 14;
constexpr uint32_t kHeaderCountAt = 22;
constexpr uint32_t kHeaderPagesAt = 26;

// DBBT list page.
constexpr uint32_t kListCountAt = 14;
constexpr uint32_t kListEntriesAt = 18;

// The parity of the last chunk of the header template of the image the
// scheme was made for (bytes 0 .. 2 and 10 .. 12).
constexpr uint8_t kTargetParityHead[3] = {0x92, 0x2A, 0xBD};
constexpr uint8_t kTargetParityTail[3] = {0x22, 0x28, 0x92};

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The parity of every chunk of the page as its bytes stand.
void CodeChunks(uint8_t* page, uint32_t page_bytes)
{
    // With no metadata and no payload passed in, only the parity is worked out, so this must
    // follow the last change to the page's data.
    ImxLayOutPage(nullptr, nullptr, 0, page, page_bytes);
}

} // namespace

// A page must reach past the FCB parity (524 + 512 = 1,036 bytes), and its chunk count must equal
// the data chunks its size would hold.
bool ImxBootBlocks::PageFits(uint32_t page_bytes)
{
    const size_t chunks = ImxChunkCount(page_bytes);
    return page_bytes >= kFcbParityAt + kFcbBytes && chunks >= 1 && chunks == page_bytes / kImxChunkDataBytes;
}

ImxBootBlocks::ImxBootBlocks(BadBlockMgr& scheme, const char* file, const char* class_name)
    : m_scheme(scheme), m_file(file), m_class(class_name)
{
}

ImxBootBlocks::~ImxBootBlocks() { Release(); }

// Keeps a buffer that already exists, so Allocate may be called again. A failed allocation raises
// 553 and returns null, on which the caller stops.
uint8_t* ImxBootBlocks::PageAlloc(uint8_t*& page)
{
    if (page == nullptr)
        page = static_cast<uint8_t*>(m_scheme.m_flash_prog_api_p->MemAlloc(m_scheme.m_page_sz_bytes));
    if (page == nullptr)
        m_scheme.m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, kMallocFailed);
    return page;
}

void ImxBootBlocks::Allocate()
{
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s) {
        if (!PageAlloc(m_header_p[s]))
            return;
        if (!PageAlloc(m_list_p[s]))
            return;
    }
    if (!PageAlloc(m_template_p))
        return;
    // A zeroed template has no DBBT signature, so DbbtBuild refuses to work from it until
    // TemplateLoad has filled it.
    std::fill_n(m_template_p, m_scheme.m_page_sz_bytes, 0);
    DbbtDrop();
}

void ImxBootBlocks::PageFree(uint8_t*& page, uint32_t bit, uint32_t& freed)
{
    if (page == nullptr)
        return;
    m_scheme.m_flash_prog_api_p->MemFree(page);
    page = nullptr;
    freed |= bit;
}

// The result tells which kinds of page were freed: 1 for headers, 2 for lists, 4 for the template,
// hence 7 after a full Allocate. Freed pointers become null, so a second call, such as the
// destructor's, frees nothing and returns 0.
uint32_t ImxBootBlocks::Release()
{
    uint32_t freed = 0;
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s) {
        PageFree(m_header_p[s], 1, freed);
        PageFree(m_list_p[s], 2, freed);
    }
    PageFree(m_template_p, 4, freed);
    DbbtDrop();
    return freed;
}

// Starts a new job: the chip-ID and DBBT lines may be printed once more, and the FCB counts as not
// yet found. The buffers are kept.
void ImxBootBlocks::JobFlagsClear()
{
    m_fcb_valid = false;
    m_chip_id_printed = false;
    m_dbbt_printed = false;
}

// ---------------------------------------------------------------------------
// FCB
// ---------------------------------------------------------------------------

void ImxBootBlocks::FcbCheck(const uint8_t* page, unsigned long blk, unsigned long page_no)
{
    if (page == nullptr)
        return;
    uint8_t sum[4];
    PutLe32(sum, ComputeCheckSum_IMX28(page + kFcbSumFirst, kFcbSumBytes));
    // A checksum that does not match means the page is not taken for an FCB; it is passed over
    // without an error.
    if (std::memcmp(sum, page + kFcbChecksumAt, 4) != 0)
        return;
    m_fcb_valid = true;
    const int b = static_cast<int>(blk), p = static_cast<int>(page_no);
    const unsigned size = m_scheme.m_page_sz_bytes;
    m_scheme.PostF("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", b, p, size, sum[0],
                   sum[1], sum[2], sum[3]);
    // Once the checksum has matched, a parity difference is an error of the image: the first one
    // is posted with the stored value before the computed one, and 552 is raised.
    for (uint32_t i = 0; i < kFcbBytes; ++i) {
        const uint8_t computed = FcbByteParity(page[kFcbFirst + i]);
        const uint8_t stored = page[kFcbParityAt + i];
        if (computed == stored)
            continue;
        m_scheme.PostF("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", b, p, size, stored, computed);
        m_scheme.m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_file, "FCB ECC error in Image!");
        return;
    }
    m_scheme.PostF("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", b, p, size);
}

// ---------------------------------------------------------------------------
// DBBT
// ---------------------------------------------------------------------------

void ImxBootBlocks::TemplateLoad(uint32_t block)
{
    const uint32_t bytes = m_scheme.m_page_sz_bytes;
    // Page 0 of the block, counted in whole pages with spare. Block 100 with 64 pages of 2,112
    // bytes gives 13,516,800; the 64-bit product keeps large devices from wrapping.
    const uint64_t offset = uint64_t{block} * m_scheme.m_pages_per_blk * bytes;
    kern::dbg_printf("%s::Initialize: loading %d bytes from offset %08X\n", m_class, static_cast<int>(bytes),
                     static_cast<unsigned>(offset));
    if (m_scheme.m_flash_prog_api_p->ImageBufGet(offset, m_template_p, bytes) < bytes) {
        m_scheme.m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "ImageBufGet failed");
        return;
    }
    if (std::memcmp(m_template_p + kHeaderSignatureAt, kDbbt, 4) != 0)
        m_scheme.m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_file, "Image: DBBT signature incorrect");
}

void ImxBootBlocks::HeaderFill(uint8_t* page, uint32_t page_bytes, uint32_t count)
{
    PutLe32(page + kHeaderCountAt, count);
    // Pages of 2,048 bytes for four bytes per block, plus one: 511 blocks give 2,044 / 2,048 + 1 =
    // 1, and 512 give 2.
    PutLe32(page + kHeaderPagesAt, static_cast<uint32_t>(uint64_t{4} * count / 2048 + 1));
    // The checksum comes after the count and page number it covers, and the parity after the
    // checksum, since each step reads what the one before wrote.
    PutLe32(page + kHeaderChecksumAt, ComputeCheckSum_IMX28(page + kHeaderSumFirst, kHeaderSumBytes));
    CodeChunks(page, page_bytes);
}

void ImxBootBlocks::ListFill(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes, const uint32_t* blocks,
                             uint32_t count)
{
    std::fill_n(page, page_bytes, 0);
    std::fill_n(page + 1, 9, 0xFF);
    PutLe32(page + kListCountAt, count);
    // The count is written in full, but entries stop at kListMax to stay within the list's space;
    // DbbtBuild refuses longer lists beforehand.
    for (uint32_t i = 0; i < count && i < kListMax; ++i)
        PutLe32(page + kListEntriesAt + 4 * i, blocks[i]);
    // The first byte past the main area is set before the coding, so that the parity is worked out
    // with it in place.
    if (main_bytes < page_bytes)
        page[main_bytes] = 0xFF;
    CodeChunks(page, page_bytes);
}

// Returns false without an error when the list is too long or a buffer is missing; m_built stays
// false until both pages are complete. An empty list is valid and gives a count of 0.
bool ImxBootBlocks::DbbtBuild(int s, const uint32_t* blocks, uint32_t count)
{
    m_built[s] = false;
    if (count > kListMax)
        return false;
    const std::clock_t started = std::clock();
    const uint32_t bytes = m_scheme.m_page_sz_bytes;
    uint8_t* header = m_header_p[s];
    uint8_t* list = m_list_p[s];
    if (header == nullptr || list == nullptr || m_template_p == nullptr)
        return false;
    // Starting again from the template drops the count, checksum and byte exchange that an earlier
    // build left in this buffer.
    std::memcpy(header, m_template_p, bytes);
    if (std::memcmp(header + kHeaderSignatureAt, kDbbt, 4) != 0) {
        m_scheme.m_flash_prog_api_p->ExceptionThrow(552, __LINE__, m_file, "DBBT->ECC Signature error!");
        return false;
    }
    HeaderFill(header, bytes, count);
    // The values are printed for the first socket built in a job only, and before the byte
    // exchange, while they still stand in logical order.
    if (!m_dbbt_printed) {
        m_dbbt_printed = true;
        const uint8_t* c = header + ImxChunkParityOffset(ImxChunkCount(bytes) - 1);
        const uint8_t* sum = header + kHeaderChecksumAt;
        m_scheme.PostF("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ",
                       static_cast<int>(kHeaderPage), sum[0], sum[1], sum[2], sum[3], c[0], c[1], c[2], c[3], c[4],
                       c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12]);
        // The target image's parity holds for its own template only; any
        // other image gives other values, which the code's own checks vouch
        // for.
        m_scheme.PostF("DBBT last chunk ECC %2X %2X %2X .. %2X %2X %2X (target image template: %2X %2X %2X .. %2X %2X "
                       "%2X)",
                       c[0], c[1], c[2], c[10], c[11], c[12], kTargetParityHead[0], kTargetParityHead[1],
                       kTargetParityHead[2], kTargetParityTail[0], kTargetParityTail[1], kTargetParityTail[2]);
    }
    ListFill(list, bytes, m_scheme.m_mainarea_sz_bytes, blocks, count);
    // On a 16-bit bus the byte pairs are exchanged last, because the checksum and parity are
    // defined on the logical order.
    if (m_scheme.m_dev_word_size == 2) {
        ControllerEccPartition::SwapEndianBuff(header, bytes);
        ControllerEccPartition::SwapEndianBuff(list, bytes);
    }
    m_built[s] = true;
    kern::dbg_printf("%s::CreateDBBTPage() took %04d ms\n", m_class,
                     static_cast<int>((std::clock() - started) / 1000));
    return true;
}

// ---------------------------------------------------------------------------
// Chip ID
// ---------------------------------------------------------------------------

bool ImxBootBlocks::ChipIdFill(uint8_t* page, uint32_t page_bytes, const uint8_t* image, const uint8_t* signature)
{
    std::memcpy(page, image, page_bytes);
    // The given signature replaces the image's first bytes unless its first two bytes are both
    // 0xFF, in which case the image's own stay.
    if (signature[0] != 0xFF || signature[1] != 0xFF)
        std::memcpy(page, signature, kSignatureBytes);
    // With nothing but 0xFF there is no chip ID to lay out: the page is left as copied, without
    // parity, and false is returned.
    if (std::all_of(page, page + kSignatureBytes, [](uint8_t b) { return b == 0xFF; }))
        return false;
    // The signature is copied out first because the layout writes into the same page it would
    // otherwise be read from.
    uint8_t moved[kSignatureBytes];
    std::memcpy(moved, page, kSignatureBytes);
    const uint8_t erased[kImxMetadataBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ImxLayOutPage(erased, moved, kSignatureBytes, page, page_bytes);
    return true;
}

bool ImxBootBlocks::ChipIdLineDue()
{
    const bool due = !m_chip_id_printed;
    m_chip_id_printed = true;
    return due;
}

// ---------------------------------------------------------------------------
// Read-back
// ---------------------------------------------------------------------------

void ImxBootBlocks::ReadBackStart()
{
    for (int s = 0; s < BadBlockMgr::kMaxSockets; ++s) {
        m_header_block[s] = kNoHeader;
        m_header_count[s] = 0;
        m_found[s] = false;
    }
}

// The first list accepted for a socket wins, and later pages are ignored. The info array needs an
// entry for each block of the device.
void ImxBootBlocks::ReadBackPage(int s, uint32_t blk, uint32_t page_no, const uint8_t* page, uint8_t* info)
{
    if (m_found[s] || page == nullptr || info == nullptr)
        return;
    if (page_no == kHeaderPage) {
        const bool header = std::memcmp(page + kHeaderSignatureAt, kDbbt, 4) == 0;
        m_header_block[s] = header ? blk : kNoHeader;
        m_header_count[s] = header ? Le32(page + kHeaderCountAt) : 0;
        return;
    }
    // A list counts only in the block whose header was seen last for this socket; clearing that
    // block next allows one attempt per header.
    if (page_no != kListPage || m_header_block[s] != blk)
        return;
    m_header_block[s] = kNoHeader;
    const uint32_t count = Le32(page + kListCountAt);
    // Both counts must agree, and the limit keeps the loops below from reading beyond the list.
    if (count != m_header_count[s] || count > kListMax)
        return;
    // A list naming a block the device does not have is not this device's.
    for (uint32_t i = 0; i < count; ++i)
        if (Le32(page + kListEntriesAt + 4 * i) >= m_scheme.m_dev_blocks)
            return;
    // Marks are set only after the whole list has passed, so a refused list leaves info untouched.
    // Socket 2 sets bit 0x04, and a repeated entry changes nothing.
    for (uint32_t i = 0; i < count; ++i)
        info[Le32(page + kListEntriesAt + 4 * i)] |= static_cast<uint8_t>(1u << s);
    m_found[s] = true;
}

int ImxBootBlocks::FoundCount() const
{
    return static_cast<int>(std::count(std::begin(m_found), std::end(m_found), true));
}

void ImxBootBlocks::CellsToBytes(const uint16_t* cells, uint32_t count, uint32_t word_size, uint8_t* out)
{
    for (uint32_t w = 0; w < count; ++w) {
        // A 16-bit cell gives its high byte first, which undoes the exchange made when the page
        // was built: cell 0x4442 becomes 0x44, 0x42, the "DB" of the signature. The output then
        // needs two bytes per cell.
        if (word_size == 2) {
            out[2 * w] = static_cast<uint8_t>(cells[w] >> 8);
            out[2 * w + 1] = static_cast<uint8_t>(cells[w]);
        } else {
            out[w] = static_cast<uint8_t>(cells[w]);
        }
    }
}
