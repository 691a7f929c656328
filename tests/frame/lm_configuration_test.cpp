// The configuration record, byte by byte as the loader reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/lm_alg.h"

namespace {

const uint8_t* RecordBytes()
{
    return reinterpret_cast<const uint8_t*>(&lm_configuration);
}

} // namespace

TEST(LmConfiguration, HeaderWordsAreBigEndian)
{
    static_assert(sizeof(lm_configuration) == 4164);
    const uint8_t expected[0x24] = {
        0x2B, 0xAD, 0x4A, 0xDA, // magic
        0x00, 0x00, 0x10, 0x00, // text capacity
        0x00, 0x00, 0x01, 0x0E, // text length 270
    };
    // Offsets 0x0C to 0x23 are zero, the self-address at 0x14 included: a
    // 64-bit address does not fit it, and the loader leaves it as it is.
    for (size_t i = 0; i < sizeof expected; ++i)
        EXPECT_EQ(RecordBytes()[i], expected[i]) << "offset " << i;
    char title[32] = "OSE load module";
    EXPECT_EQ(std::memcmp(lm_configuration.title, title, sizeof title), 0);
}

TEST(LmConfiguration, TextLinesInOrder)
{
    const std::string id = kLmIdentity;
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);

    const std::string text = "OSE_LM_IDENTITY=" + id +
                             "\n"
                             "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
                             "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
                             "OSE_LM_POOL_SIZE=0x8000\n"
                             "OSE_LM_SUPERVISOR_MODE=YES\n"
                             "OSE_LM_MAIN_NAME=" +
                             id +
                             "\n"
                             "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
                             "OSE_LM_MAIN_PRIORITY=20\n";
    ASSERT_EQ(text.size(), 270u);
    EXPECT_EQ(std::string(lm_configuration.text, text.size()), text);
    for (size_t i = text.size(); i < sizeof lm_configuration.text; ++i)
        ASSERT_EQ(lm_configuration.text[i], 0) << "text offset " << i;
}
