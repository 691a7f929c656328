// The host's window onto the device image for one program, verify or read
// call. Passed by reference from the host; the algorithm never writes it.
#pragma once

#include <cstdint>

enum IMG_KIND_E : uint32_t {
    IMG_KIND_BUFFER = 1,   // the data is in the window
    IMG_KIND_VELOCAST = 4, // the host streams the image to the FPGA
};

struct ImagePageInfo {
    uint8_t* beg_data_p;     // first byte of the window's buffer
    uint8_t* end_data_p;     // last valid byte (inclusive)
    uint32_t img_offset_lo;  // image byte offset of beg_data_p, low word
    uint32_t first_blk;      // first block of the operation's range
    uint32_t num_blks;       // blocks in the range
    uint8_t aux_flag_a;      // host fields, never read by the algorithm
    uint8_t aux_flag_b;
    uint16_t aux_count_a;
    uint16_t aux_count_b;
    uint8_t aux_flag_c;
    uint32_t img_offset_hi;  // image byte offset of beg_data_p, high word
    uint32_t data_kind;      // IMG_KIND_E
    uint64_t img_offset_64;  // image byte offset of beg_data_p; all ones = not given
};
