/*
 * Checks that register handles step by element width: index 3 adds 12 or 6 bytes.
 */
#include <gtest/gtest.h>

#include "include/HwReg.h"

TEST(Build, RegisterHandlesIndexByElementWidth)
{
    constexpr Reg32 ram(0xFA110000u);
    static_assert(ram[3].address() == 0xFA11000Cu);
    static_assert(ram.as<uint16_t>()[3].address() == 0xFA110006u);
    EXPECT_FALSE(Reg16().operator bool());
}
