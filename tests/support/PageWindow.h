// An image window over pages a test builds itself, at any image offset,
// without an image of the device's whole size behind it:
//
//   std::vector<uint8_t> pages = ...;               // one or more whole pages
//   ImagePageInfo ipi = PageWindow(pages, offset);  // offset of pages[0]
//   scheme->PageDataGet(blk, page, mode, data, ipi);
//
// The window points into `bytes`, which must outlive its use.
#pragma once

#include <cstdint>
#include <vector>

#include "include/ImagePageInfo.h"

inline ImagePageInfo PageWindow(std::vector<uint8_t>& bytes, uint64_t image_offset)
{
    ImagePageInfo ipi{};
    ipi.beg_data_p = bytes.data();
    ipi.end_data_p = bytes.data() + bytes.size() - 1;
    ipi.img_offset_lo = static_cast<uint32_t>(image_offset);
    ipi.img_offset_hi = static_cast<uint32_t>(image_offset >> 32);
    ipi.data_kind = IMG_KIND_BUFFER;
    ipi.img_offset_64 = image_offset;
    return ipi;
}
