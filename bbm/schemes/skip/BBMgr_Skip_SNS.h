// "Skip SNS": the image lies as with "Skip Bad Blocks"; inside up to eight
// SNS regions ("SNS Partition 1 Start" / "SNS Partition 1 Size" to
// "SNS Partition 8 ..."), every image page that is not blank gets its spare
// codes computed again before it is programmed.
//
// Page layout of the target's controller, data and spare interleaved:
// 1,024 data bytes, 32 spare bytes, repeated. Spare bytes 0 to 8 of each
// chunk are 0xFF and protected with the data; bytes 9 to 29 are the chunk's
// BCH parity, bytes 30 and 31 are 0xFF.
//
// The code: binary BCH, t = 12, roots in GF(2^14) with the field polynomial
// x^14 + x^10 + x^6 + x + 1; message 1,033 bytes (8,264 bits), parity 168
// bits. The message is the chunk's 1,024 data bytes and spare bytes 0 to 8,
// each byte least significant bit first, byte 0 holding the highest degree;
// the parity bytes are the remainder's 21 bytes from the highest degree down,
// each with its bits reversed (the lowest degree of the byte in bit 7).
#pragma once

#include <array>
#include <cstdint>

#include "bbm/BBMgr_Skip.h"

// The generator of the SNS code: the product of the minimal polynomials of
// alpha, alpha^3, ..., alpha^23; coefficient i is that of x^i.
extern const std::array<int, 169> G14_12;

class BBMgr_Skip_SNS : public BBMgr_Skip {
public:
    static constexpr int kRegions = 8;
    static constexpr uint32_t kChunkDataBytes = 1024;
    static constexpr uint32_t kChunkSpareBytes = 32;
    static constexpr uint32_t kChunkBytes = kChunkDataBytes + kChunkSpareBytes;
    // Codeword and message length in bits.
    static constexpr int m_iCodeBits = 8432;
    static constexpr int m_iDataBits = 8264;

    // One region in blocks and pages; all four fields 0xFFFFFFFF when off.
    struct SnRegion {
        uint32_t StartBlock;
        uint32_t EndBlock;
        uint32_t StartPage;
        uint32_t EndPage;
    };

    static constexpr const char* m_pSnStartName[kRegions] = {
        "SNS Partition 1 Start", "SNS Partition 2 Start", "SNS Partition 3 Start", "SNS Partition 4 Start",
        "SNS Partition 5 Start", "SNS Partition 6 Start", "SNS Partition 7 Start", "SNS Partition 8 Start",
    };
    static constexpr const char* m_pSnSizeName[kRegions] = {
        "SNS Partition 1 Size", "SNS Partition 2 Size", "SNS Partition 3 Size", "SNS Partition 4 Size",
        "SNS Partition 5 Size", "SNS Partition 6 Size", "SNS Partition 7 Size", "SNS Partition 8 Size",
    };

    BBMgr_Skip_SNS(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_SNS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    // Fresh spare codes for every chunk of the page at `page`.
    void SetSpareAreaValues(unsigned char* page) const;
    // The parity of one chunk: reads the 1,024 bytes at `data` and spare
    // bytes 0 to 8, writes spare bytes 9 to 29 and sets 30 and 31 to 0xFF.
    static int iGenBch(const unsigned char* data, unsigned char* spare);

    unsigned char* m_WorkPage_p = nullptr;
    unsigned char* m_BlankPage_p = nullptr;
    uint32_t m_dwSnStart[kRegions] = {};
    uint32_t m_dwSnSize[kRegions] = {};
    SnRegion SnUpdateinfo[kRegions] = {};

private:
    bool RegionHolds(const SnRegion& r, unsigned long blk, unsigned long page) const;
    uint32_t ChunksPerPage() const;
};
