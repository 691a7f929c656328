/*
 * Turns a module's big-endian configuration record into settings and starts its main process from
 * them. Parsing and checking come first and the process is created last, so a bad record leaves no
 * process behind.
 */
#include "platform/kernel/Loader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/SimKernel.h"

namespace sim {
namespace {

constexpr uint32_t kMagic = 0x2BAD4ADAu;
constexpr size_t kTitleOffset = 0x24;
constexpr size_t kTitleSize = 32;
constexpr size_t kTextOffset = 0x44;

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t parse_number(const std::string& key, const std::string& text)
{
    if (text.empty())
        throw LoadError("load module: " + key + " has no value");
    // strtoul sets errno only on failure, so an old value has to be cleared first.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: 4096 and 0x1000 are the same number, while 010 is 8.
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno || *end != '\0' || v > 0xFFFFFFFFul)
        throw LoadError("load module: " + key + " is no number: \"" + text + "\"");
    return static_cast<uint32_t>(v);
}

} // namespace

std::string ModuleConfig::value(const std::string& key) const
{
    // When a key occurs twice, the first one wins.
    for (auto& [k, v] : entries)
        if (k == key)
            return v;
    return {};
}

ModuleConfig parse_module_config(const void* record, size_t size)
{
    // The fixed fields end where the text starts (0x24 + 32 = 0x44), so this one check covers all
    // the reads up to the title.
    if (!record || size < kTextOffset)
        throw LoadError("load module: configuration record too short");
    const auto* p = static_cast<const uint8_t*>(record);
    ModuleConfig c;
    c.magic = be32(p);
    c.capacity = be32(p + 4);
    c.text_length = be32(p + 8);
    c.self_address = be32(p + 0x14);
    if (c.magic != kMagic)
        throw LoadError("load module: bad configuration magic");
    // The whole capacity must lie in the record, not just the text: a capacity of 0x100 needs
    // 0x144 bytes.
    if (c.text_length > c.capacity || kTextOffset + size_t(c.capacity) > size)
        throw LoadError("load module: configuration text does not fit its record");
    const char* title = reinterpret_cast<const char*>(p + kTitleOffset);
    // A title that fills all 32 bytes has no terminating null.
    c.title.assign(title, strnlen(title, kTitleSize));

    std::string text(reinterpret_cast<const char*>(p + kTextOffset), c.text_length);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            throw LoadError("load module: configuration line without LF");
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (line.empty())
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            throw LoadError("load module: configuration line is no KEY=VALUE: \"" + line + "\"");
        // Split at the first equals sign, so a value may contain more of them or be empty.
        c.entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    c.main_name = c.value("OSE_LM_MAIN_NAME");
    if (c.main_name.empty())
        throw LoadError("load module: no OSE_LM_MAIN_NAME");
    c.main_stack_size = parse_number("OSE_LM_MAIN_STACK_SIZE", c.value("OSE_LM_MAIN_STACK_SIZE"));
    c.main_priority = parse_number("OSE_LM_MAIN_PRIORITY", c.value("OSE_LM_MAIN_PRIORITY"));
    return c;
}

LoadedModule load_module(const void* record, size_t size, void (*entry)())
{
    if (!entry)
        throw LoadError("load module: no entry function");
    LoadedModule m;
    m.config = parse_module_config(record, size);
    m.pid = Kernel::instance().create_process(m.config.main_name, entry, m.config.main_stack_size,
                                              m.config.main_priority);
    return m;
}

} // namespace sim
