// The device image as the programmer's host holds it, and where each host
// sector lies in it.
//
// The image is the device's sectors one after another, at the start
// addresses the algorithm's sector groups give: for this device 2048 blocks
// of 64 pages of 2176 bytes, then the 30 OTP pages of 2176 bytes. A full
// image is 285 MB, so the host never holds it whole: an ImageSource hands
// out any byte range on demand (from memory, from a file, or generated), and
// the job copies only the range of one host window at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct DEVSECTORGROUPS;

namespace sim::job {

// Sector k of the device: its byte offset in the image and its size.
class ImageLayout {
public:
    struct Group {
        uint64_t start = 0;        // image byte offset of the group's first sector
        uint32_t sector_bytes = 0; // bytes per sector
        uint32_t count = 0;        // sectors in the group
    };

    ImageLayout() = default;
    explicit ImageLayout(std::vector<Group> groups);
    // From the algorithm's sector groups (ended by a group of zero sectors).
    // Start addresses and sizes count bus words: `bus_width_bits` turns them
    // into bytes.
    static ImageLayout FromSectorGroups(const DEVSECTORGROUPS* groups, uint32_t bus_width_bits);
    // The NAND device's own layout: `blocks` sectors of pages_per_block ×
    // page_bytes, then `otp_pages` sectors of page_bytes right after them.
    static ImageLayout Nand(uint32_t blocks, uint32_t pages_per_block, uint32_t page_bytes, uint32_t otp_pages);

    const std::vector<Group>& Groups() const { return m_groups; }
    uint32_t Sectors() const;
    // Bytes from the image's start to the end of the last sector.
    uint64_t Size() const;
    uint64_t SectorOffset(uint32_t sector) const;
    uint32_t SectorBytes(uint32_t sector) const;

private:
    const Group& GroupOf(uint32_t sector, uint32_t& index_in_group) const;
    std::vector<Group> m_groups;
};

// A byte source for the image. Bytes past DataSize() read as 0xFF: a
// shorter image is padded as an erased device would be.
class ImageSource {
public:
    virtual ~ImageSource() = default;
    // The bytes the user supplied (what the host gives as the image size).
    virtual uint64_t DataSize() const = 0;
    // Fills out[0, count) with the image from `offset`.
    void Read(uint64_t offset, uint8_t* out, size_t count) const;

protected:
    // Reads within [0, DataSize()).
    virtual void ReadData(uint64_t offset, uint8_t* out, size_t count) const = 0;
};

class BytesImage final : public ImageSource {
public:
    explicit BytesImage(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    uint64_t DataSize() const override { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override;

private:
    std::vector<uint8_t> m_bytes;
};

// An image file, read on demand. A read error mid-job throws
// std::runtime_error (the job cannot go on with wrong data).
class FileImage final : public ImageSource {
public:
    // Null, with `error` set, when the file cannot be opened or is not a
    // regular file.
    static std::unique_ptr<FileImage> Open(const std::string& path, std::string& error);
    ~FileImage() override;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    uint64_t DataSize() const override { return m_size; }

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override;

private:
    FileImage(std::FILE* file, std::string path, uint64_t size);
    std::FILE* m_file;
    std::string m_path;
    uint64_t m_size;
};

// The demonstration image: `size` bytes of pages of `page_bytes`, every page
// different. Each page starts with its page index (four bytes, most
// significant first) followed by pseudo-random bytes drawn from that index;
// the two bytes at `mark_offset` (the first spare bytes, where the device's
// bad-block mark lies) are 0xFF, so that the image never carries a bad-block
// mark into a good block.
class DemoImage final : public ImageSource {
public:
    DemoImage(uint64_t size, uint32_t page_bytes, uint32_t mark_offset);
    uint64_t DataSize() const override { return m_size; }
    // The device's demonstration image: its whole layout, marks in the first
    // spare bytes.
    static DemoImage ForDevice(const ImageLayout& layout, uint32_t page_bytes, uint32_t main_bytes);

protected:
    void ReadData(uint64_t offset, uint8_t* out, size_t count) const override;

private:
    uint8_t PageByte(uint64_t page, uint32_t index) const;
    uint64_t m_size;
    uint32_t m_page_bytes;
    uint32_t m_mark_offset;
};

// Writes `size` bytes of `image` to `path`; false with `error` set when the
// file cannot be written.
bool WriteImageFile(const ImageSource& image, uint64_t size, const std::string& path, std::string& error);

} // namespace sim::job
