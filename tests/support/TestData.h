// Paths of the reference data under tests/data.
#pragma once

#include <string>

inline std::string TestDataPath(const std::string& name)
{
    return std::string(NANDALG_TESTDATA_DIR) + "/" + name;
}
