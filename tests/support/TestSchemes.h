// Schemes of the tests only, registered beside the real ones (their unique
// IDs are outside the registry's listing), for the engine's data paths:
//
//   kGeneratedPageScheme  "Skip Bad Blocks", but page 1 of every block is a
//                         page the scheme builds per socket (data mode 1):
//                         socket index s gets GeneratedPage(s).
//   kMisplacedScheme      "Skip Bad Blocks", but the pages of logical block 3
//                         point one page further into the window.
//   kDeselectingScheme    "Skip Bad Blocks" that deselects the logical blocks
//                         of DeselectBlocks() from the host's list 1 when it
//                         initialises.
//
//   host().SetFeature("Bad block handling type", TestSchemes::kGeneratedPageScheme);
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace TestSchemes {

constexpr uint32_t kGeneratedPageScheme = 0x7F01;
constexpr uint32_t kMisplacedScheme = 0x7F02;
constexpr uint32_t kDeselectingScheme = 0x7F03;
constexpr uint32_t kGeneratedPage = 1;
constexpr uint32_t kMisplacedBlock = 3;

// The page the generated-page scheme builds for socket index s (page bytes
// of this device).
const std::vector<uint8_t>& GeneratedPage(int socket_index);
// The blocks the deselecting scheme takes out of list 1 (set before the
// engine's Initialize).
std::set<uint32_t>& DeselectBlocks();

} // namespace TestSchemes
