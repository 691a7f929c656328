#include "platform/job/Image.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "include/DevParms.h"

namespace sim::job {

// ---- ImageLayout ------------------------------------------------------------

ImageLayout::ImageLayout(std::vector<Group> groups) : m_groups(std::move(groups)) {}

ImageLayout ImageLayout::FromSectorGroups(const DEVSECTORGROUPS* groups, uint32_t bus_width_bits)
{
    const uint64_t bytes_per_word = bus_width_bits >= 8 ? bus_width_bits / 8 : 1;
    std::vector<Group> out;
    for (const DEVSECTORGROUPS* g = groups; g && g->sector_count != 0; ++g)
        out.push_back({g->start_addr * bytes_per_word, static_cast<uint32_t>(g->sector_size * bytes_per_word),
                       g->sector_count});
    return ImageLayout(std::move(out));
}

ImageLayout ImageLayout::Nand(uint32_t blocks, uint32_t pages_per_block, uint32_t page_bytes, uint32_t otp_pages)
{
    std::vector<Group> groups;
    const uint32_t block_bytes = pages_per_block * page_bytes;
    groups.push_back({0, block_bytes, blocks});
    if (otp_pages)
        groups.push_back({uint64_t(blocks) * block_bytes, page_bytes, otp_pages});
    return ImageLayout(std::move(groups));
}

uint32_t ImageLayout::Sectors() const
{
    uint32_t n = 0;
    for (const Group& g : m_groups)
        n += g.count;
    return n;
}

uint64_t ImageLayout::Size() const
{
    uint64_t end = 0;
    for (const Group& g : m_groups)
        end = std::max(end, g.start + uint64_t(g.sector_bytes) * g.count);
    return end;
}

const ImageLayout::Group& ImageLayout::GroupOf(uint32_t sector, uint32_t& index_in_group) const
{
    uint32_t first = 0;
    for (const Group& g : m_groups) {
        if (sector - first < g.count) {
            index_in_group = sector - first;
            return g;
        }
        first += g.count;
    }
    throw std::out_of_range("image layout: sector " + std::to_string(sector) + " of " +
                            std::to_string(Sectors()));
}

uint64_t ImageLayout::SectorOffset(uint32_t sector) const
{
    uint32_t k = 0;
    const Group& g = GroupOf(sector, k);
    return g.start + uint64_t(k) * g.sector_bytes;
}

uint32_t ImageLayout::SectorBytes(uint32_t sector) const
{
    uint32_t k = 0;
    return GroupOf(sector, k).sector_bytes;
}

// ---- ImageSource ------------------------------------------------------------

void ImageSource::Read(uint64_t offset, uint8_t* out, size_t count) const
{
    const uint64_t size = DataSize();
    size_t have = 0;
    if (offset < size)
        have = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    if (have)
        ReadData(offset, out, have);
    std::memset(out + have, 0xFF, count - have);
}

void BytesImage::ReadData(uint64_t offset, uint8_t* out, size_t count) const
{
    std::memcpy(out, m_bytes.data() + offset, count);
}

// ---- FileImage --------------------------------------------------------------

std::unique_ptr<FileImage> FileImage::Open(const std::string& path, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open image " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        error = "image " + path + " is not a regular file";
        return nullptr;
    }
    return std::unique_ptr<FileImage>(new FileImage(f, path, static_cast<uint64_t>(st.st_size)));
}

FileImage::FileImage(std::FILE* file, std::string path, uint64_t size)
    : m_file(file), m_path(std::move(path)), m_size(size)
{
}

FileImage::~FileImage() { std::fclose(m_file); }

void FileImage::ReadData(uint64_t offset, uint8_t* out, size_t count) const
{
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fread(out, 1, count, m_file) != count)
        throw std::runtime_error("cannot read image " + m_path + " at offset " + std::to_string(offset));
}

// ---- DemoImage --------------------------------------------------------------

namespace {
// A 64-bit mixing function (the finaliser of a well-known splittable
// generator): any input gives a well-spread word.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
} // namespace

DemoImage::DemoImage(uint64_t size, uint32_t page_bytes, uint32_t mark_offset)
    : m_size(size), m_page_bytes(page_bytes), m_mark_offset(mark_offset)
{
    if (page_bytes < 4)
        throw std::invalid_argument("demonstration image: pages of fewer than 4 bytes");
}

DemoImage DemoImage::ForDevice(const ImageLayout& layout, uint32_t page_bytes, uint32_t main_bytes)
{
    return DemoImage(layout.Size(), page_bytes, main_bytes);
}

uint8_t DemoImage::PageByte(uint64_t page, uint32_t index) const
{
    if (index < 4)
        return static_cast<uint8_t>(page >> (8 * (3 - index)));
    if (index - m_mark_offset < 2)
        return 0xFF;
    return static_cast<uint8_t>(Mix(page << 16 | index / 8) >> (8 * (index % 8)));
}

void DemoImage::ReadData(uint64_t offset, uint8_t* out, size_t count) const
{
    uint64_t page = offset / m_page_bytes;
    uint32_t index = static_cast<uint32_t>(offset % m_page_bytes);
    while (count) {
        const uint32_t page_bytes = m_page_bytes;
        if (index == 0 && count >= page_bytes && page_bytes % 8 == 0) {
            // A whole page: the header word and the word of the mark bytes by
            // byte, every other word in one.
            const uint32_t words = page_bytes / 8;
            const uint32_t mark_word = m_mark_offset / 8;
            const uint32_t mark_end_word = (m_mark_offset + 1) / 8;
            const uint64_t key = page << 16;
            for (uint32_t k = 0; k < words; ++k) {
                uint8_t* const o = out + 8 * k;
                if (k == 0 || k == mark_word || k == mark_end_word) {
                    for (uint32_t b = 0; b < 8; ++b)
                        o[b] = PageByte(page, 8 * k + b);
                    continue;
                }
                // Byte b of the word is w >> 8b, least significant first,
                // whatever the host's byte order.
                uint64_t w = Mix(key | k);
                if constexpr (std::endian::native == std::endian::big)
                    w = __builtin_bswap64(w);
                std::memcpy(o, &w, 8);
            }
            out += page_bytes;
            count -= page_bytes;
            ++page;
            continue;
        }
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(m_page_bytes, index + uint64_t(count)));
        const uint32_t first = index;
        while (index < end) {
            // One mixed word serves eight bytes; the page header and the
            // mark bytes are the exceptions.
            if (index >= 8 && index % 8 == 0 && index + 8 <= end &&
                (index + 8 <= m_mark_offset || index >= m_mark_offset + 2)) {
                const uint64_t w = Mix(page << 16 | index / 8);
                uint8_t* o = out + (index - first);
                for (int b = 0; b < 8; ++b)
                    o[b] = static_cast<uint8_t>(w >> (8 * b));
                index += 8;
            } else {
                out[index - first] = PageByte(page, index);
                ++index;
            }
        }
        out += end - first;
        count -= end - first;
        if (index == m_page_bytes) {
            index = 0;
            ++page;
        }
    }
}

// ---- Writing ----------------------------------------------------------------

bool WriteImageFile(const ImageSource& image, uint64_t size, const std::string& path, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> chunk(1u << 20);
    bool ok = true;
    for (uint64_t at = 0; at < size && ok; at += chunk.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
        image.Read(at, chunk.data(), n);
        ok = std::fwrite(chunk.data(), 1, n, f) == n;
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok)
        error = "cannot write " + path + ": " + std::strerror(errno);
    return ok;
}

} // namespace sim::job
