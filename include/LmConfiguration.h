// The load module's configuration record, which the kernel's loader reads
// when it loads the module. 4,164 bytes; its words are big-endian, as the
// programmer's processor reads them, so every field is a byte array written
// byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

struct LmConfiguration {
    static constexpr uint32_t kMagic = 0x2BAD4ADA;
    static constexpr uint32_t kTextCapacity = 0x1000;

    uint8_t magic[4];
    uint8_t text_capacity[4];
    uint8_t text_length[4]; // without a terminating zero
    uint8_t zero_0c[4];
    uint8_t zero_10[4];
    uint8_t self_address[4]; // filled by the loader
    uint8_t zero_18[12];
    char title[32];              // zero-padded
    char text[kTextCapacity];    // KEY=VALUE lines, each ended by LF, the rest zero
};
static_assert(sizeof(LmConfiguration) == 4164);
static_assert(offsetof(LmConfiguration, self_address) == 0x14);
static_assert(offsetof(LmConfiguration, title) == 0x24);
static_assert(offsetof(LmConfiguration, text) == 0x44);

constexpr uint32_t LmConfigWordGet(const uint8_t (&word)[4])
{
    return (uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) | (uint32_t{word[2]} << 8) | uint32_t{word[3]};
}

constexpr void LmConfigWordPut(uint8_t (&word)[4], uint32_t value)
{
    word[0] = static_cast<uint8_t>(value >> 24);
    word[1] = static_cast<uint8_t>(value >> 16);
    word[2] = static_cast<uint8_t>(value >> 8);
    word[3] = static_cast<uint8_t>(value);
}
