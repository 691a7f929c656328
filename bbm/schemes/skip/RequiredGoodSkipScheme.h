// Skip schemes for large-page devices whose required good area is refused at
// the scan itself: a bad block inside it is reported to the host as it is
// found and never enters the socket's list. The scheme also builds a special
// bad-block-mark code list of one code per spare word, which it hands out
// although it answers HasSpecialBBmark with false.
#pragma once

#include <cstdint>

#include "bbm/schemes/skip/SkipStyleScheme.h"

class RequiredGoodSkipScheme : public SkipMarkListScheme {
public:
    void Initialize() override;
    int ReportBadBlock(unsigned short socket_mask, unsigned long blk) override;
    int HasSpecialBBmark() override;

    uint32_t m_dwReqGoodStart = 0; // first block that must be good
    uint32_t m_dwReqGoodCount = 0; // blocks in that area

    // One code of the list on an 8-bit bus.
    struct MarkCode {
        uint16_t entry;
        uint16_t code;
    };

protected:

    // `class_name` starts the scheme's report trace; `marks8` are the codes
    // of an 8-bit bus; `file` names the scheme's source in its errors.
    RequiredGoodSkipScheme(const char* class_name, const MarkCode* marks8, int marks8_count, const char* file,
                           BB_SCHEME_CTOR_PARAMS);

    // Sets the required good area.
    virtual void RequiredGoodAreaSet() = 0;

    const char* const m_file;

private:
    const char* const m_class_name;
    const MarkCode* const m_marks8;
    const int m_marks8_count;
};
