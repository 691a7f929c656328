// Table-driven binary BCH parity encoder over GF(2^13) and GF(2^14) for 1 to
// 40 correctable bits, and its wrapper for a 528-byte codeword over GF(2^14).
//
// The generator polynomials gtx13_t and gtx14_t (t = 1 to 40) are those of the
// narrow-sense binary BCH codes with designed distance 2t + 1: the least common
// multiple of the minimal polynomials of alpha^1 to alpha^2t, alpha a root of
// x^13 + x^4 + x^3 + x + 1 (gtx13_t, 13t + 1 coefficients) or of
// x^14 + x^12 + x^11 + x + 1 (gtx14_t, 14t + 1 coefficients). Each table holds
// the coefficients (0 or 1) from degree 0 up. They are computed by the
// compiler from that definition (BchGenerator.h, which builds the generators
// of other fields as well).
#pragma once

#include <array>

// Parity of a message of k bits: the D bytes at `data`, each most significant
// bit first, followed by k - 8D zero bits; the first bit is the coefficient of
// the highest degree. The parity is the remainder of message(x) * x^(n-k) by
// gtx<m>_<t>, packed into the Q bytes at `parity` most significant bit first
// and right-aligned (the last bit written is the coefficient of x^0; spare
// leading bits of byte 0 are 0).
// Returns 0. Returns -1 and writes nothing when m is not 13 or 14, t is not 1
// to 40, n - k is not m * t, the D bytes do not fit in k bits, or the Q bytes
// cannot hold the n - k parity bits.
int BRCM_bch(const unsigned char* data, unsigned char* parity, int m, int n, int k, int t, int D, int Q);

// A 528-byte (4,224-bit) codeword over GF(2^14) correcting t bits:
// k = 4224 - 14t message bits, L = k / 8 data bytes (whole bytes) and
// Q = 528 - L parity bytes; stores Q in *parity_bytes (when given) and returns
// BRCM_bch(data, parity, 14, 4224, k, t, L, Q). A t outside 1 to 40 returns
// -1 and stores nothing.
int BCH_ECC_General(const unsigned char* data, unsigned char* parity, int t, unsigned char* parity_bytes);

// With `dst` given, copies `len` bytes from `buf` to `dst` and works on `dst`,
// else on `buf`. When len is a multiple of 4, reverses the byte order of every
// 4-byte group and returns 1; otherwise returns 0 without reordering.
int Swap4Byte(unsigned char* buf, unsigned long len, unsigned char* dst);

// The generator table gtx<m>_<t> as a pointer to its m * t + 1 coefficients;
// null when m is not 13 or 14 or t is not 1 to 40.
const int* BchGeneratorTable(int m, int t);

// clang-format off
#define NANDALG_BCH_T_LIST(X) \
    X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) \
    X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) \
    X(21) X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) \
    X(31) X(32) X(33) X(34) X(35) X(36) X(37) X(38) X(39) X(40)
// clang-format on

#define NANDALG_DECLARE_GTX(t)                                                                      \
    extern const std::array<int, 13 * (t) + 1> gtx13_##t;                                          \
    extern const std::array<int, 14 * (t) + 1> gtx14_##t;
NANDALG_BCH_T_LIST(NANDALG_DECLARE_GTX)
#undef NANDALG_DECLARE_GTX
