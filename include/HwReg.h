// Hardware registers and RAM windows of the programmer, reached by 32-bit bus
// address. The product never dereferences a hardware address: every access
// goes through the bus functions below, which the board support provides
// (volatile loads and stores on the programmer, a dispatching address map in
// the simulation).
//
// Registers hold values: a 16-bit access to a 32-bit register reads or writes
// bits 0-15. RAM windows are byte arrays with big-endian 32-bit access, as on
// the programmer's processor.
#pragma once

#include <cstdint>

namespace hwbus {
uint16_t Read16(uint32_t address);
void Write16(uint32_t address, uint16_t value);
uint32_t Read32(uint32_t address);
void Write32(uint32_t address, uint32_t value);
} // namespace hwbus

template <typename T>
class HwReg {
    static_assert(sizeof(T) == 2 || sizeof(T) == 4, "bus accesses are 16 or 32 bits wide");

public:
    constexpr HwReg() = default;
    constexpr explicit HwReg(uint32_t address) : m_address(address) {}

    constexpr uint32_t address() const { return m_address; }
    constexpr bool is_null() const { return m_address == 0; }
    constexpr explicit operator bool() const { return m_address != 0; }

    T read() const
    {
        if constexpr (sizeof(T) == 2)
            return static_cast<T>(hwbus::Read16(m_address));
        else
            return static_cast<T>(hwbus::Read32(m_address));
    }
    void write(T value) const
    {
        if constexpr (sizeof(T) == 2)
            hwbus::Write16(m_address, static_cast<uint16_t>(value));
        else
            hwbus::Write32(m_address, static_cast<uint32_t>(value));
    }
    void set_bits(T bits) const { write(static_cast<T>(read() | bits)); }
    void clear_bits(T bits) const { write(static_cast<T>(read() & ~bits)); }

    // Element n of a register array or RAM window (n elements of sizeof(T)).
    constexpr HwReg operator[](uint32_t n) const { return HwReg(m_address + n * sizeof(T)); }
    constexpr HwReg operator+(uint32_t n) const { return (*this)[n]; }
    // The same address seen with another access width.
    template <typename U>
    constexpr HwReg<U> as() const { return HwReg<U>(m_address); }

    constexpr bool operator==(const HwReg&) const = default;

private:
    uint32_t m_address = 0;
};

using Reg16 = HwReg<uint16_t>;
using Reg32 = HwReg<uint32_t>;
