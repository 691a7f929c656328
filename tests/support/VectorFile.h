// Reads reference-vector files under tests/data: one case per line,
// whitespace-separated fields, lines starting with '#' and blank lines skipped.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestData.h"

// Splits a vector file into rows of text fields, which HexBytes and HexString convert to and from
// bytes. Rows may differ in length, so callers must check the field count themselves.
inline std::vector<std::vector<std::string>> ReadVectorFile(const std::string& name)
{
    std::ifstream in(TestDataPath(name));
    if (!in)
        throw std::runtime_error("cannot open test data " + name);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Only a '#' in the first column marks a comment; after leading spaces it would be read as
        // a field.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;)
            row.push_back(field);
        // A line of nothing but whitespace passes the empty test above and is dropped here.
        if (!row.empty())
            rows.push_back(std::move(row));
    }
    return rows;
}

inline std::vector<uint8_t> HexBytes(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        throw std::runtime_error("odd number of hex digits");
    std::vector<uint8_t> bytes(hex.size() / 2);
    // Two digits make one byte, high digit first: "3c" becomes 0x3C.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

inline std::string HexString(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < count; ++i) {
        // The high four bits come first and letters are lower case, so 0x3C gives "3c".
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}
