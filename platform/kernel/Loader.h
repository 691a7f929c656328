// The simulated kernel's loader: starts a load module's main process from the
// module's configuration record.
//
// The record is big-endian: u32 magic 0x2BAD4ADA at 0x00, u32 capacity of the
// text area at 0x04, u32 text length at 0x08, the u32 self-address word at
// 0x14 (read and reported, not relocated: a 64-bit address does not fit it),
// the title at 0x24 and the KEY=VALUE text, one line each ended by LF, at
// 0x44. The loader starts `entry` as a process named by OSE_LM_MAIN_NAME,
// recording OSE_LM_MAIN_STACK_SIZE and OSE_LM_MAIN_PRIORITY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "include/Kernel.h"

namespace sim {

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ModuleConfig {
    uint32_t magic = 0;
    uint32_t capacity = 0;
    uint32_t text_length = 0;
    uint32_t self_address = 0;
    std::string title;
    std::vector<std::pair<std::string, std::string>> entries; // in record order
    std::string main_name;
    uint32_t main_stack_size = 0;
    uint32_t main_priority = 0;

    // The value of `key`; empty when absent.
    std::string value(const std::string& key) const;
};

// Parses and checks the record; throws LoadError naming what is wrong.
ModuleConfig parse_module_config(const void* record, size_t size);

struct LoadedModule {
    ModuleConfig config;
    kern::PROCESS pid = 0;
};

LoadedModule load_module(const void* record, size_t size, void (*entry)());

} // namespace sim
