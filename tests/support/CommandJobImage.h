// The image and the block checks of job-command tests on the device's
// geometry (pages of 2048 + 128 bytes, 64 to a block, 30 OTP pages after
// the blocks), for images, device dumps and read-outs held as files:
//
//   const auto image = CommandJobImage(32);
//   WriteFileBytes(dir / "image.bin", image);
//   ... RunProgsim({"--blocks", "32", "--image", dir / "image.bin", "--dump", ...});
//   EXPECT_TRUE(CommandBlockIs(dump, 5, image, 3));  // block 5 holds image block 3
//   EXPECT_TRUE(CommandBlockBlank(dump, 6));
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr uint32_t kCommandPages = 64;
constexpr size_t kCommandPage = 2176;
constexpr size_t kCommandBlock = kCommandPages * kCommandPage;
constexpr uint32_t kCommandOtpPages = 30;

// Page p of the image (counted from the image's first page): different from
// every other page in its first four bytes.
inline void CommandJobPage(uint32_t p, uint8_t* page)
{
    for (size_t i = 0; i < kCommandPage; ++i)
        page[i] = static_cast<uint8_t>(p * 13 + i * 7);
    std::memcpy(page, &p, sizeof p);
}

// Every page differs from every other in its first four bytes; page 0 of a
// block carries a good block's mark.
inline std::vector<uint8_t> CommandJobImage(uint32_t blocks)
{
    std::vector<uint8_t> image((size_t(blocks) * kCommandPages + kCommandOtpPages) * kCommandPage);
    for (uint32_t p = 0; p < blocks * kCommandPages + kCommandOtpPages; ++p) {
        uint8_t* page = image.data() + size_t(p) * kCommandPage;
        CommandJobPage(p, page);
        if (p < blocks * kCommandPages && p % kCommandPages == 0)
            page[2048] = 0xFF;
    }
    return image;
}

// Page `page` of block `block` of an image or a dump; empty past its end.
inline std::vector<uint8_t> CommandPage(const std::vector<uint8_t>& bytes, uint32_t block, uint32_t page)
{
    const size_t at = block * kCommandBlock + page * kCommandPage;
    if (bytes.size() < at + kCommandPage)
        return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
}

// Block `block` of `bytes` equals block `image_block` of `image`.
inline bool CommandBlockIs(const std::vector<uint8_t>& bytes, uint32_t block, const std::vector<uint8_t>& image,
                           uint32_t image_block)
{
    if (bytes.size() < (block + 1) * kCommandBlock || image.size() < (image_block + 1) * kCommandBlock)
        return false;
    return std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(block * kCommandBlock),
                      bytes.begin() + static_cast<std::ptrdiff_t>((block + 1) * kCommandBlock),
                      image.begin() + static_cast<std::ptrdiff_t>(image_block * kCommandBlock));
}

inline bool CommandBlockBlank(const std::vector<uint8_t>& bytes, uint32_t block)
{
    if (bytes.size() < (block + 1) * kCommandBlock)
        return false;
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(block * kCommandBlock),
                       bytes.begin() + static_cast<std::ptrdiff_t>((block + 1) * kCommandBlock),
                       [](uint8_t b) { return b == 0xFF; });
}

// Page `page` of block `block` of an image, dump or read-out (empty when it
// does not reach that far).
inline std::vector<uint8_t> CommandPageOf(const std::vector<uint8_t>& bytes, uint32_t block, uint32_t page)
{
    const size_t at = block * kCommandBlock + page * kCommandPage;
    if (bytes.size() < at + kCommandPage)
        return {};
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + kCommandPage));
}
