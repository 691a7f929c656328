// The frame's pool, error raising, event-log posting, kv_printf and the
// allocation register.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame/LM_Phapi.h"
#include "platform/kernel/SimKernel.h"
#include "support/SimFixture.h"

using namespace sim;

class FrameServicesTest : public SimTest {
protected:
    // The raise of one pool request, or a failure when it returned.
    HostException PoolRaise(unsigned size)
    {
        try {
            LM_Phapi::AlignedBufGet(size);
        } catch (const HostException& e) {
            return e;
        }
        ADD_FAILURE() << "AlignedBufGet(" << size << ") returned";
        return {};
    }
};

constexpr unsigned kAlign = alignof(std::max_align_t);

TEST_F(FrameServicesTest, PoolIsAStackOfAlignedEntries)
{
    RegisterHost();
    auto* a = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(0));
    auto* b = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(13));
    auto* c = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % kAlign, 0u);
    EXPECT_EQ(b - a, ptrdiff_t(kAlign)) << "a size of 0 counts as 1";
    EXPECT_EQ(c - b, 16);
    LM_Phapi::AlignedBufFree(c);
    LM_Phapi::AlignedBufFree(b);
    LM_Phapi::AlignedBufFree(a);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a) << "three freed: the pool starts over";
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr); // nothing live: no wrap of the count
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
}

TEST_F(FrameServicesTest, PoolExactFitAndOneByteMore)
{
    RegisterHost();
    void* all = LM_Phapi::AlignedBufGet(LM_Phapi::kPoolBytes);
    ASSERT_NE(all, nullptr);
    HostException e = PoolRaise(1);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.message, "unable to alloc 1 bytes");
    LM_Phapi::AlignedBufFree(all);

    e = PoolRaise(LM_Phapi::kPoolBytes + 1);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.message, "unable to alloc 14337 bytes");
    // A size near 2^32 must not wrap the end pointer past the check.
    LM_Phapi::AlignedBufGet(64);
    e = PoolRaise(0xFFFFFFF0u);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.message, "unable to alloc 4294967280 bytes");
}

TEST_F(FrameServicesTest, PoolHoldsThirteenLiveEntries)
{
    RegisterHost();
    for (unsigned i = 0; i < LM_Phapi::kPoolMaxLive; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr) << i;
    HostException e = PoolRaise(8);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.message, "too many elements allocated");
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
}

TEST_F(FrameServicesTest, WithoutAHostErrorsArePrinted)
{
    clear_debug_text();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(20000), nullptr);
    LM_Phapi::ExceptionThrow(32, 17, "..\\stdnand", "assert failed: x");
    LM_Phapi::ExceptionThrow(33, 18, "..\\FlashAlg.h", nullptr);
    ExcErrorMsg(40, 19, "..\\BadBlockMgr", "too many bad blocks");
    std::string text = debug_text();
    EXPECT_NE(text.find("Error at ..\\LM_Phapi line "), std::string::npos);
    EXPECT_NE(text.find(": unable to alloc 20000 bytes\n"), std::string::npos);
    EXPECT_NE(text.find("Error at ..\\stdnand line 17: assert failed: x\n"), std::string::npos);
    EXPECT_NE(text.find("Error at ..\\FlashAlg.h line 18\n"), std::string::npos);
    EXPECT_NE(text.find("Error at ..\\BadBlockMgr line 19: too many bad blocks\n"), std::string::npos);
}

TEST_F(FrameServicesTest, ErrorsRaiseThroughTheHost)
{
    LM_Phapi::m_flashapi_p = &host();
    try {
        ExcErrorMsg(32, 99, "..\\bbm", "assert failed: nBlk < m_dev_blocks");
        FAIL() << "ExcErrorMsg returned";
    } catch (const HostException& e) {
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.line, 99);
        EXPECT_EQ(e.file, "..\\bbm");
        EXPECT_EQ(e.message, "assert failed: nBlk < m_dev_blocks");
    }
    EXPECT_TRUE(LM_Phapi::m_initialized) << "ExcErrorMsg initialises LM_Phapi first";
    try {
        LM_Phapi::ExceptionThrow(33, 5, "..\\x", nullptr);
        FAIL() << "ExceptionThrow returned";
    } catch (const HostException& e) {
        EXPECT_FALSE(e.has_message);
    }
}

TEST_F(FrameServicesTest, Post2EvtLogSplitsLines)
{
    RegisterHost();
    const std::string a200(200, 'a');
    const std::string b85(85, 'b');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc\r\n\r\ndef", {"abc", "def"}},
        {a200, {a200.substr(0, 85), a200.substr(85, 85), a200.substr(170)}},
        {"a\rb\nc", {"a\rb", "c"}},
        {"one\rtwo\r", {"one", "two"}},
        {"\n\n\r\n", {}},
        {b85 + "\n", {b85}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        host().ClearEventLog();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host().EventLog(), c.lines);
    }
}

TEST_F(FrameServicesTest, KvPrintfIsBoundedAndRouted)
{
    clear_debug_text();
    std::string long_text(1500, 'z');
    EXPECT_EQ(kv_printf("%s", long_text.c_str()), 999);
    EXPECT_EQ(debug_text(), long_text.substr(0, 999));

    // Outside text is an argument, never a format.
    clear_debug_text();
    EXPECT_EQ(kv_printf("name=%s\n", "%n%s%x"), 12);
    EXPECT_EQ(debug_text(), "name=%n%s%x\n");

    host().SetFeature("Debug Messages in Eventlog", 1);
    RegisterHost();
    clear_debug_text();
    kv_printf("first %d\nsecond\n", 1);
    EXPECT_EQ(host().EventLog(), (std::vector<std::string>{"first 1", "second"}));
    EXPECT_EQ(debug_text(), "");
}

TEST_F(FrameServicesTest, AllocationRegister)
{
    AddMallocInfo(0x1000, 10, "..\\stdnand");
    AddMallocInfo(0x2000, 20, std::string(150, 'f').c_str());
    AddMallocInfo(0x3000, 30, "..\\bbm");
    RemoveMallocInfo(0x2000);
    RemoveMallocInfo(0x4000); // not registered: nothing changes
    clear_debug_text();
    DumpMallocInfo();
    EXPECT_EQ(debug_text(), "DumpMallocInfo:\n"
                            "MALLOC: p=0x1000, ..\\stdnand line 10\n"
                            "MALLOC: p=0x3000, ..\\bbm line 30\n");
    clear_debug_text();
    AddMallocInfo(0x5000, 1, std::string(150, 'f').c_str());
    RemoveMallocInfo(0x1000);
    RemoveMallocInfo(0x3000);
    DumpMallocInfo();
    EXPECT_EQ(debug_text(), "DumpMallocInfo:\nMALLOC: p=0x5000, " + std::string(99, 'f') + " line 1\n");
}
