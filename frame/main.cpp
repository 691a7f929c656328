// The load module's configuration record and its main process.
#include <string_view>

#include "frame/lm_alg.h"
#include "include/Kernel.h"

namespace {

constexpr void TextAppend(LmConfiguration& rec, uint32_t& length, std::string_view s)
{
    for (char c : s)
        rec.text[length++] = c;
}

constexpr void LineAppend(LmConfiguration& rec, uint32_t& length, std::string_view key, std::string_view value)
{
    TextAppend(rec, length, key);
    TextAppend(rec, length, "=");
    TextAppend(rec, length, value);
    TextAppend(rec, length, "\n");
}

constexpr LmConfiguration LmConfigurationMake()
{
    LmConfiguration rec{};
    uint32_t length = 0;
    LineAppend(rec, length, "OSE_LM_IDENTITY", kLmIdentity);
    LineAppend(rec, length, "OSE_LM_STACK_SIZES", "64,128,256,512,0x400,0x800,0x1000,0x2000");
    LineAppend(rec, length, "OSE_LM_SIGNAL_SIZES", "8,16,32,64,128,0x100,0x400,0x1000");
    LineAppend(rec, length, "OSE_LM_POOL_SIZE", "0x8000");
    LineAppend(rec, length, "OSE_LM_SUPERVISOR_MODE", "YES");
    LineAppend(rec, length, "OSE_LM_MAIN_NAME", kLmIdentity);
    LineAppend(rec, length, "OSE_LM_MAIN_STACK_SIZE", "0x1000");
    LineAppend(rec, length, "OSE_LM_MAIN_PRIORITY", "20");

    LmConfigWordPut(rec.magic, LmConfiguration::kMagic);
    LmConfigWordPut(rec.text_capacity, LmConfiguration::kTextCapacity);
    LmConfigWordPut(rec.text_length, length);
    constexpr std::string_view title = "OSE load module";
    for (size_t i = 0; i < title.size(); ++i)
        rec.title[i] = title[i];
    return rec;
}

static_assert(sizeof(kLmIdentity) == 9, "the identity code has eight hexadecimal digits");
static_assert(LmConfigWordGet(LmConfigurationMake().text_length) == 270);

} // namespace

// Writable: the loader fills in the record's own address.
__attribute__((section(".lm_config"), used)) constinit LmConfiguration lm_configuration = LmConfigurationMake();

void lm_alg_main()
{
    LmAlgInit();
    kern::stop(kern::current_process());
}
