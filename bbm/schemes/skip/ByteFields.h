// Little- and big-endian fields of the records the schemes generate, written
// and read byte by byte whatever the processor's own byte order.
#pragma once

#include <cstdint>

inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint32_t GetLe16(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }

inline void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetLe32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t GetBe16(const uint8_t* p) { return uint32_t{p[0]} << 8 | uint32_t{p[1]}; }

inline uint32_t GetBe32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// The two byte orders by a flag.
inline void PutU16(uint8_t* p, uint32_t v, bool big_endian) { big_endian ? PutBe16(p, v) : PutLe16(p, v); }
inline void PutU32(uint8_t* p, uint32_t v, bool big_endian) { big_endian ? PutBe32(p, v) : PutLe32(p, v); }
