/*
 * Builds a 521-byte message per sector in a local buffer and has BRCM_bch write 7 parity bytes at
 * offset 9 of the spare chunk. The two codes differ in field and in whether the chunk's first nine
 * bytes are protected; SetSpareAreaValues applies either one across a page.
 */
#include "bbm/codes/SectorSpareBch.h"

#include <cstring>

#include "bbm/codes/BRCM_bch.h"

namespace {

constexpr int kSectorBytes = 512;
constexpr int kMessageBytes = 521;
constexpr int kParityBytes = 7;
constexpr int kChunkBytes = 16;
constexpr int kParityAt = 9;

} // namespace

void SectorBchGf14T4(const unsigned char* sector, unsigned char* chunk)
{
    unsigned char message[kMessageBytes];
    std::memcpy(message, sector, kSectorBytes);
    // These nine chunk bytes are part of the message, so they must be final before the call.
    std::memcpy(message + kSectorBytes, chunk, kParityAt);
    BRCM_bch(message, chunk + kParityAt, 14, 4224, 4168, 4, kMessageBytes, kParityBytes);
}

void SectorBchGf13T4(const unsigned char* sector, unsigned char* chunk)
{
    unsigned char message[kMessageBytes];
    std::memcpy(message, sector, kSectorBytes);
    std::memset(message + kSectorBytes, 0xFF, kMessageBytes - kSectorBytes);
    BRCM_bch(message, chunk + kParityAt, 13, 4224, 4172, 4, kMessageBytes, kParityBytes);
}

uint32_t SetSpareAreaValues(const unsigned char* main, uint32_t main_bytes, unsigned char* spare, uint32_t spare_bytes,
                            void (*code)(const unsigned char* sector, unsigned char* chunk))
{
    uint32_t sectors = main_bytes / kSectorBytes;
    // The shorter area decides: 2048 main bytes with 40 spare bytes give 2 sectors, not 4.
    if (sectors > spare_bytes / kChunkBytes)
        sectors = spare_bytes / kChunkBytes;
    for (uint32_t i = 0; i < sectors; ++i)
        code(main + kSectorBytes * i, spare + kChunkBytes * i);
    return sectors;
}
