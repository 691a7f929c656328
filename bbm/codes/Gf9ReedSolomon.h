// The Reed-Solomon sector code over GF(2^9) (field polynomial x^9 + x^4 + 1,
// alpha = x) with eight parity symbols (corrects four), g(x) = (x + alpha)
// (x + alpha^2) ... (x + alpha^8), on complemented data: the 519 input bytes
// (512 main bytes and 7 spare bytes) complemented, read as one bit stream
// least significant bit first, cut into 462 nine-bit symbols (the last holds
// the stream's last three bits), the first symbol the highest degree; the
// eight parity registers from the highest down, packed least significant bit
// first and complemented into nine bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kGf9SectorInput = 519;   // bytes read by calc_ecc
constexpr uint32_t kGf9ParityOffset = 7;    // where calc_ecc writes in its 16-byte code buffer
constexpr uint32_t kGf9ParityBytes = 9;

// Reed-Solomon parity of one 519-byte sector input: the nine parity bytes go
// to ecc[7] .. ecc[15] of the 16-byte code buffer; ecc[0] .. ecc[6] are left
// alone.
void calc_ecc(const unsigned char* input, unsigned char* ecc);
// Packs the 2n nine-bit parity registers (registers[0] = R0 .. registers[2n-1])
// from the highest down into a bit stream, least significant bit first, and,
// with flag 0, stores its bytes inverted at out[0] .. (18n + 7) / 8 bytes.
// A nonzero flag packs and stores nothing. n is the code's correction
// capability: 4 for the sector code (8 registers, 9 bytes); 1 to 4.
void calc_spare(char flag, int n, unsigned int* registers, unsigned char* out);

// The packing of calc_spare for any count: the first `count` registers
// (registers[0] = R0, count 0 to 16) from R(count-1) down as one bit stream,
// each least significant bit first, cut into bytes (byte k from stream bits
// 8k, bit 0 first), the first `bytes` of them stored inverted at out[0] ..;
// stream bits past those bytes are dropped. At most (9 count + 7) / 8 bytes
// are written, whatever `bytes` asks.
void Gf9PackParityInverted(const unsigned int* registers, int count, unsigned char* out, size_t bytes);
