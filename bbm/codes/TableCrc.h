// Table-driven CRCs of width 1 to 32, one byte per step, described by the
// usual parameters:
//   width      number of register bits;
//   poly       the generator polynomial without its x^width term, written
//              most significant coefficient first (0x04C11DB7 for CRC-32,
//              0x1021 for CCITT), also for reflected CRCs;
//   init       the register's value before the first byte, as the register
//              holds it: for a reflected CRC the right-shifting register, in
//              which bit 0 is the highest-degree coefficient (for the
//              catalogue's symmetric values 0 and all ones this changes
//              nothing);
//   reflected  false: each byte enters most significant bit first into a
//              left-shifting register; true: least significant bit first
//              into a right-shifting register (the result is then read from
//              that register as it stands);
//   xor_out    XORed into the register to give the result.
//
// Examples:
//     constexpr TableCrc kCrc32Mpeg2(32, 0x04C11DB7, 0xFFFFFFFF, false, 0);
//     constexpr TableCrc kCrc16Mcrf4xx(16, 0x1021, 0xFFFF, true, 0);
//     kCrc32Mpeg2.Compute(data, bytes);
//     // in pieces: r = Start(); r = Update(r, a, n); r = Update(r, b, m); Finish(r)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TableCrc {
public:
    constexpr TableCrc(int width, uint32_t poly, uint32_t init, bool reflected, uint32_t xor_out)
        : m_width(width), m_reflected(reflected), m_mask(MaskOf(width)), m_init(init & MaskOf(width)),
          m_xor_out(xor_out & MaskOf(width))
    {
        if (width < 1 || width > 32)
            throw "CRC width outside 1 to 32";
        const uint32_t p = poly & m_mask;
        const uint32_t reflected_poly = Reflect(p, width);
        for (uint32_t v = 0; v < 256; ++v) {
            if (reflected) {
                // Right-shifting register: the byte enters at bit 0.
                uint32_t r = v;
                for (int b = 0; b < 8; ++b)
                    r = (r & 1u) ? (r >> 1) ^ reflected_poly : r >> 1;
                m_table[v] = r & m_mask;
            } else {
                // Left-shifting register, held left-aligned in 32 bits so
                // that widths below 8 need no special case.
                uint32_t r = v << 24;
                const uint32_t top_poly = p << (32 - width);
                for (int b = 0; b < 8; ++b)
                    r = (r & 0x80000000u) ? (r << 1) ^ top_poly : r << 1;
                m_table[v] = r;
            }
        }
    }

    int Width() const { return m_width; }

    // The register before the first byte.
    constexpr uint32_t Start() const { return m_init; }
    // The register after `bytes` more bytes.
    constexpr uint32_t Update(uint32_t reg, const unsigned char* data, size_t bytes) const
    {
        if (m_reflected) {
            for (size_t i = 0; i < bytes; ++i)
                reg = (reg >> 8) ^ m_table[(reg ^ data[i]) & 0xFFu];
            return reg & m_mask;
        }
        uint32_t r = reg << (32 - m_width);
        for (size_t i = 0; i < bytes; ++i)
            r = (r << 8) ^ m_table[((r >> 24) ^ data[i]) & 0xFFu];
        return (r >> (32 - m_width)) & m_mask;
    }
    // The result of a register.
    constexpr uint32_t Finish(uint32_t reg) const { return (reg ^ m_xor_out) & m_mask; }
    // Start, Update and Finish over one buffer.
    constexpr uint32_t Compute(const unsigned char* data, size_t bytes) const
    {
        return Finish(Update(Start(), data, bytes));
    }

    static constexpr uint32_t Reflect(uint32_t v, int bits)
    {
        uint32_t r = 0;
        for (int i = 0; i < bits; ++i)
            if (v & (uint32_t(1) << i))
                r |= uint32_t(1) << (bits - 1 - i);
        return r;
    }

private:
    static constexpr uint32_t MaskOf(int width) { return width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1; }

    int m_width;
    bool m_reflected;
    uint32_t m_mask;
    uint32_t m_init;
    uint32_t m_xor_out;
    std::array<uint32_t, 256> m_table{};
};
