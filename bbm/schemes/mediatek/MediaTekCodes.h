// The spare-area codes of the MediaTek schemes: line/column Hamming parities
// of main-area pieces, laid out over the shared parity core
// (bbm/codes/HammingParity.h).
//
// Training-board code: per 256-byte piece two 11-bit parities over its 2048
// bits, bit n being bit n % 8 of byte n / 8. Bit i of the first is the parity
// of the bits whose index n has bit i set, bit i of the second that of the
// bits whose index has it clear: bits 0 to 2 are the column parities (the bit
// position in its byte), bits 3 to 10 the line parities (the byte index).
//
// The file-transfer, FDM 4.5 and WCT schemes' codes of main-area data, P(i)
// being the parity of byte i, LPk0 / LPk1 the parity of the P(i) whose index
// has bit k clear / set, CP0..CP5 the column parities of bits {0,2,4,6},
// {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} (bytes bit 7 first):
//
//   GetECCVal, 512 bytes, as computed:
//     0: LP40 LP30 LP20 LP10 LP00 CP4 CP2 CP0     1: 0 0 0 0 LP80 LP70 LP60 LP50
//     2: LP41 LP31 LP21 LP11 LP01 CP5 CP3 CP1     3: 0 0 0 0 LP81 LP71 LP61 LP51
//   make_ecc_256_ECC2, 256 bytes, every parity complemented (~):
//     0: 0 ~LP70 ~LP60 ~LP50 ~LP40 ~LP30 ~LP20 ~LP10
//     1: ~LP00 ~CP4 ~CP2 ~CP0 0 ~LP71 ~LP61 ~LP51
//     2: ~LP41 ~LP31 ~LP21 ~LP11 ~LP01 ~CP5 ~CP3 ~CP1
//   make_ecc_8_ECC2, 8 bytes, complemented, T the parity of all 64 bits:
//     0: 0 ~T ~LP20 ~LP10 ~LP00 ~CP4 ~CP2 ~CP0
//     1: 0 ~LP31 ~LP21 ~LP11 ~LP01 ~CP5 ~CP3 ~CP1   (~LP31 is always 1)
//
// The placing routines put these codes, and a value or a checksum, into the
// spare bytes of one page whose main area is `data` ("sector i" is the 512
// bytes at data + 512 i); every spare byte they do not name keeps what the
// caller put there. Form A (file-transfer, FDM 4.5) and form B (WCT) differ
// in how they tell a 2048-byte page and how many sectors they code.
#pragma once

#include <cstdint>

namespace MediaTekCodes {

enum class Form { A, B };

// The page the placing routines work on.
struct SparePage {
    uint32_t main_words = 0;
    uint32_t spare_words = 0;
    uint32_t word_size = 1; // bytes per bus word
    Form form = Form::B;
    uint32_t fmd_version = 0; // form B writes no value under 0x500
};

inline constexpr uint32_t kFmd5 = 0x500;

void GetECCVal(const uint8_t* data, uint8_t* ecc);
void make_ecc_256_ECC2(uint8_t* ecc, const uint8_t* data);
void make_ecc_8_ECC2(uint8_t* ecc, const uint8_t* data);
constexpr uint16_t SwapEndian(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }

// The sum, modulo 65,536, of the first n - 1 little-endian 16-bit words of
// `bytes` spare bytes (n = bytes / 2): all but the last two bytes.
uint16_t SpareChecksum(const uint8_t* spare, uint32_t bytes);

// Whether the page is a "2048 page" to the form.
bool Is2048Page(const SparePage& page);
// Whether the placing routines stay inside the page: a main area of the
// sectors they code and a spare of the bytes they write (64 for a 2048
// page, 16 for a one-sector page).
bool PlacingFits(const SparePage& page);

// The sectors' GetECCVal codes, then the value (little-endian 32-bit) with
// `with_value`, else the checksum of the spare in its last two bytes.
//   2048 page, value clear: codes at 44 + 4i (i < 4), checksum of 0..61
//   2048 page, value set:   value at 4, codes at 8 + 16i (form A: i < 2,
//                           form B: i < 4)
//   other page, value clear: code at 8; checksum of all but the last two
//   other page, value set:   code at 0; value at 12
void SetSpareAreaValues(const SparePage& page, const uint8_t* data, uint8_t* spare, bool with_value, int value);
// Per sector, at g = 16i (2048 page) or 0: bytes g + 8 to g + 13 the two
// make_ecc_256_ECC2 codes of its halves; with `with_fdm_ecc` bytes g + 14
// and g + 15 the make_ecc_8_ECC2 code of spare bytes g to g + 7 (filled by
// the caller). Form A codes 2 sectors of a 2048 page with `with_fdm_ecc`, 4
// without; form B always 4.
void SetSpareAreaValues_Ver2(const SparePage& page, const uint8_t* data, uint8_t* spare, bool with_fdm_ecc);

inline constexpr uint32_t kPieceBytes = 256;
inline constexpr uint32_t kLargePagePieces = 8;
// Spare offset of each piece's two parities (the first parity, then the
// second, each little-endian 16-bit).
inline constexpr uint32_t kLargePageParityOffset[kLargePagePieces] = {8, 12, 24, 28, 40, 44, 56, 60};
inline constexpr uint32_t kLargePageSpareBytes = 64;
inline constexpr uint32_t kLargePageMainBytes = kPieceBytes * kLargePagePieces;

// The two parities of the 256 bytes at `piece`.
uint16_t calculate_ecc1(const uint8_t* piece);
uint16_t calculate_ecc2(const uint8_t* piece);

// The parities of the first eight pieces of `main` (2048 bytes) into spare
// bytes 8 to 63 at their offsets; no other spare byte is touched.
void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare);

} // namespace MediaTekCodes
