/*
 * Models one NAND flash chip at the level of bus cycles. A command selects a pending operation,
 * address cycles collect its target, data-in cycles fill the page register, and a confirm command
 * carries the operation out. Array changes take effect at once; only the busy time, measured on
 * the given clock, lasts. Page contents are reference-counted handles into a page store, and
 * data-out cycles walk through the selected bytes by column. Wrong bus sequences are reported as
 * violations and the model carries on, while bad arguments to the constructor and to the direct
 * array access methods throw.
 */
#include "platform/nand/NandDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {
constexpr uint8_t kFeatureOtp = 0x90;
}

NandDevice::NandDevice(int socket, const NandGeometry& geometry, PageStore& store, const AccessClock& clock,
                       const NandTiming& timing)
    : m_socket(socket), m_geo(geometry), m_full_cycles(geometry.ColumnCycles() + geometry.RowCycles()),
      m_page_words(geometry.PageWords()), m_wide(geometry.data_width == 16), m_store(store), m_clock(clock),
      m_timing(timing)
{
    if (m_geo.data_width != 8 && m_geo.data_width != 16)
        throw std::invalid_argument("NandDevice: bus width must be 8 or 16");
    if (m_geo.blocks == 0 || m_geo.pages_per_block == 0 || m_geo.PageWords() == 0)
        throw std::invalid_argument("NandDevice: empty geometry");
    // OTP pages are addressed as pages of block 0, so the range has to end inside that block: with
    // 64 pages per block and a first page of 2, at most 62 fit.
    if (m_geo.otp_pages && m_geo.otp_first_page + m_geo.otp_pages > m_geo.pages_per_block)
        throw std::invalid_argument("NandDevice: OTP pages beyond block 0");
    // Every page starts as the erased handle, so a blank device of any size stores no page
    // contents.
    m_pages.assign(size_t(m_geo.blocks) * m_geo.pages_per_block, PageStore::kErased);
    m_otp.assign(m_geo.otp_pages, PageStore::kErased);
    m_reg.assign(m_geo.PageBytes(), 0xFF);
    m_erased = m_store.ErasedPage(m_geo.PageBytes());
    m_out = m_erased;
}

NandDevice::~NandDevice()
{
    // The output holds a reference of its own, besides those of the array and OTP pages; each one
    // must be given back exactly once.
    m_store.Release(m_out_slot);
    for (auto h : m_pages)
        m_store.Release(h);
    for (auto h : m_otp)
        m_store.Release(h);
}

// Text beyond 255 characters is cut off. With a sink set the message goes there only; otherwise it
// is kept in the device's own list with the socket index in front.
void NandDevice::Violation(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (m_sink)
        m_sink(m_socket, text);
    else
        m_violations.push_back(std::string("socket index ") + std::to_string(m_socket) + ": " + text);
}

uint8_t NandDevice::Status() const { return StatusWhile(Busy()); }

void NandDevice::SetBusy(uint32_t ticks)
{
    // Replaces any earlier end of busy instead of adding to it, so a reset during a long operation
    // shortens the wait.
    m_busy_until = m_clock.Now() + ticks;
}

void NandDevice::SetPowered(bool on)
{
    RefreshOnExit refresh{*this};
    // Setting the present level again changes nothing, in particular it does not demand a new
    // reset.
    if (on == m_powered)
        return;
    m_powered = on;
    m_reset_since_power_on = false;
    // Only the volatile state is dropped. Array and OTP contents, OTP protection and injected
    // faults outlast a power cycle.
    m_pending = Pending::None;
    m_output = Output::None;
    m_addr.clear();
    m_features.clear();
    m_reg_valid = false;
    m_fail = false;
    m_busy_until = 0;
}

// The common gate for all four kinds of cycle. Refused cycles are reported and do not enter the
// trace.
bool NandDevice::Accept(NandCycle::Kind kind, uint16_t value)
{
    // Indexed by the cycle kind, so the order must match the enumeration.
    static const char* const names[] = {"command", "address", "data-in", "data-out"};
    if (!m_powered) {
        Violation("%s cycle 0x%02X while unpowered", names[kind], value);
        return false;
    }
    if (!m_selected) {
        Violation("%s cycle 0x%02X while chip enable is high", names[kind], value);
        return false;
    }
    if (m_trace_on)
        m_trace.push_back({kind, value});
    return true;
}

const char* NandDevice::PendingName(Pending p)
{
    switch (p) {
    case Pending::Read: return "read 0x00";
    case Pending::ReadId: return "read ID 0x90";
    case Pending::Program: return "program 0x80";
    case Pending::Erase: return "erase 0x60";
    case Pending::SetFeatures: return "set features 0xEF";
    case Pending::GetFeatures: return "get features 0xEE";
    case Pending::OtpRead: return "OTP read 0xAF";
    case Pending::OtpProgram: return "OTP program 0xA0";
    case Pending::OtpProtect: return "OTP protect 0xA5";
    case Pending::None: break;
    }
    return "none";
}

// A new command ends whatever was pending. A read set-up without its confirm
// is dropped quietly (the engine leaves one behind after every reset); any
// other unfinished sequence means the engine lost a command or data.
void NandDevice::EndPending(uint8_t next_command)
{
    switch (m_pending) {
    case Pending::None:
    case Pending::Read:
    case Pending::OtpRead:
        break;
    case Pending::ReadId:
    case Pending::GetFeatures:
        // The address cycle of these two clears the pending state itself, so finding one still
        // pending means that its address never came.
        if (m_addr.empty())
            Violation("%s without its address cycle before command 0x%02X", PendingName(m_pending), next_command);
        break;
    default:
        Violation("%s unfinished when command 0x%02X arrived", PendingName(m_pending), next_command);
        break;
    }
    m_pending = Pending::None;
    m_addr.clear();
    m_data_count = 0;
}

// Works in two stages: confirm commands complete the pending sequence and return, anything else
// first ends that sequence and then starts its own. A command refused as busy or before the first
// reset leaves the pending sequence untouched.
void NandDevice::CommandLatch(uint16_t value)
{
    RefreshOnExit refresh{*this};
    const uint8_t cmd = static_cast<uint8_t>(value);
    if (!Accept(NandCycle::Command, cmd))
        return;
    // Status read and reset are the two commands a busy device takes; without them the host could
    // neither poll nor abort.
    if (Busy() && cmd != 0x70 && cmd != 0xFF) {
        Violation("command 0x%02X while busy", cmd);
        return;
    }
    // Until its first reset after power-on the device is in no defined
    // state: it takes the reset and status reads, nothing else.
    if (!m_reset_since_power_on && cmd != 0xFF && cmd != 0x70) {
        Violation("command 0x%02X before the first reset after power-on", cmd);
        return;
    }

    // Confirm commands finish the pending sequence.
    switch (cmd) {
    case 0x30: {
        if (m_pending != Pending::Read && m_pending != Pending::OtpRead) {
            Violation("read confirm 0x30 without a read command (pending: %s)", PendingName(m_pending));
            EndPending(cmd);
            return;
        }
        // The OTP area is reached either by its own read command or by a normal read in OTP mode.
        const bool otp = m_pending == Pending::OtpRead || OtpMode();
        Target t;
        // 0x00 and 0x30 with no address between them repeat the last valid read, with its column
        // and its OTP choice.
        if (m_addr.empty() && m_pending == Pending::Read && m_last_read.valid) {
            t = m_last_read;
        } else if (m_addr.size() != FullCycles()) {
            // The target stays invalid, so the read that follows delivers an erased page.
            Violation("read confirm 0x30 after %zu address cycles, expected %u", m_addr.size(), FullCycles());
        } else {
            t = DecodeTarget(otp, false, false);
        }
        m_pending = Pending::None;
        m_addr.clear();
        StartRead(t);
        return;
    }
    case 0x10: {
        if (m_pending != Pending::Program && m_pending != Pending::OtpProgram && m_pending != Pending::OtpProtect) {
            Violation("program confirm 0x10 without a program command (pending: %s)", PendingName(m_pending));
            EndPending(cmd);
            return;
        }
        if (m_addr.size() != FullCycles()) {
            Violation("program confirm 0x10 after %zu address cycles, expected %u", m_addr.size(), FullCycles());
        } else {
            // A program target was decoded at the last address cycle, because data needed its
            // column. Protect takes no data, so its target is decoded only now.
            if (m_pending == Pending::OtpProtect) {
                m_target = DecodeTarget(true, false, true);
                // Any address accepted as an OTP target will do: protection covers the whole area,
                // not one page.
                m_target.protect = m_target.valid;
            }
            Program(m_target);
        }
        m_pending = Pending::None;
        m_addr.clear();
        m_data_count = 0;
        m_output = Output::None;
        return;
    }
    case 0xD0: {
        if (m_pending != Pending::Erase) {
            Violation("erase confirm 0xD0 without an erase command (pending: %s)", PendingName(m_pending));
            EndPending(cmd);
            return;
        }
        // Erase is given row cycles only, with no column in front.
        if (m_addr.size() != m_geo.RowCycles()) {
            Violation("erase confirm 0xD0 after %zu address cycles, expected %u", m_addr.size(), m_geo.RowCycles());
        } else if (OtpMode()) {
            Violation("block erase in OTP mode");
        } else {
            const uint32_t row = AddressValue(0, m_geo.RowCycles());
            // The page part of the row is dropped, so any page address within a block erases that
            // block.
            const uint32_t block = row / m_geo.pages_per_block;
            if (block >= m_geo.blocks)
                Violation("erase of row 0x%X beyond the device", row);
            else
                Erase(block);
        }
        m_pending = Pending::None;
        m_addr.clear();
        m_output = Output::None;
        return;
    }
    default:
        break;
    }

    // Reached by status reads too: asking for status abandons a read being set up.
    EndPending(cmd);
    switch (cmd) {
    case 0xFF:
        ++m_count.resets;
        m_reset_since_power_on = true;
        m_output = Output::None;
        // After a reset neither the old page data nor a repeated read is available; the host has
        // to send a full address again.
        m_reg_valid = false;
        m_last_read.valid = false;
        m_fail = false;
        SetBusy(m_timing.reset);
        break;
    case 0x70:
        m_output = Output::Status;
        break;
    case 0x00:
        m_pending = Pending::Read;
        // Without address cycles this only returns to data output.
        m_output = m_reg_valid ? Output::Page : Output::None;
        break;
    case 0x90:
        m_pending = Pending::ReadId;
        m_output = Output::None;
        break;
    case 0x80:
    case 0xA0:
        m_pending = cmd == 0x80 ? Pending::Program : Pending::OtpProgram;
        m_output = Output::None;
        // Bytes the host does not load stay 0xFF and so leave the array unchanged when programmed.
        m_reg.assign(m_geo.PageBytes(), 0xFF);
        // The register no longer holds a page that was read, so a later 0x00 must not go back to
        // page output.
        m_reg_valid = false;
        // Invalid until the address is complete, so a confirm cannot hit the previous target.
        m_target = Target{};
        break;
    case 0xA5:
        m_pending = Pending::OtpProtect;
        m_output = Output::None;
        break;
    case 0xAF:
        m_pending = Pending::OtpRead;
        m_output = Output::None;
        break;
    case 0x60:
        m_pending = Pending::Erase;
        m_output = Output::None;
        break;
    case 0xEF:
        m_pending = Pending::SetFeatures;
        m_output = Output::None;
        break;
    case 0xEE:
        m_pending = Pending::GetFeatures;
        m_output = Output::None;
        break;
    default:
        Violation("unknown command 0x%02X", cmd);
        m_output = Output::None;
        break;
    }
}

// Collects cycles up to the number the pending command takes; only the last of them triggers an
// action.
void NandDevice::AddressLatch(uint16_t value)
{
    RefreshOnExit refresh{*this};
    const uint8_t a = static_cast<uint8_t>(value);
    if (!Accept(NandCycle::Address, a))
        return;
    if (Busy()) {
        Violation("address cycle 0x%02X while busy", a);
        return;
    }
    uint32_t limit = 0;
    switch (m_pending) {
    case Pending::Read:
    case Pending::Program:
    case Pending::OtpRead:
    case Pending::OtpProgram:
    case Pending::OtpProtect:
        limit = FullCycles();
        break;
    case Pending::Erase:
        limit = m_geo.RowCycles();
        break;
    case Pending::ReadId:
    case Pending::SetFeatures:
    case Pending::GetFeatures:
        limit = 1;
        break;
    case Pending::None:
        Violation("address cycle 0x%02X without a command", a);
        return;
    }
    // Once data has started, the address is closed even if cycles were still to come.
    if (m_addr.size() >= limit || m_data_count != 0) {
        Violation("address cycle 0x%02X beyond the %u of %s", a, limit, PendingName(m_pending));
        return;
    }
    m_addr.push_back(a);
    if (m_pending == Pending::Read)
        m_output = Output::None; // a new read is being set up
    if (m_addr.size() < limit)
        return;

    switch (m_pending) {
    case Pending::ReadId:
        if (a != 0x00)
            Violation("read ID at address 0x%02X, the model answers only address 0x00", a);
        m_output = Output::Id;
        m_out_index = 0;
        // The sequence is complete, so the next command will not report it as unfinished.
        m_pending = Pending::None;
        break;
    case Pending::GetFeatures:
        m_feature_addr = a;
        m_output = Output::Features;
        m_out_index = 0;
        m_pending = Pending::None;
        // The output is already selected, but data-out cycles are refused until the busy time is
        // over.
        SetBusy(m_timing.features);
        break;
    case Pending::SetFeatures:
        m_feature_addr = a;
        break;
    case Pending::Program:
    case Pending::OtpProgram:
        // Decoded for programming, which in OTP mode also admits the protect page.
        m_target = DecodeTarget(m_pending == Pending::OtpProgram || OtpMode(), false, true);
        m_column = m_target.column;
        break;
    default:
        break;
    }
}

void NandDevice::DataInCycle(uint16_t value)
{
    RefreshOnExit refresh{*this};
    // On an 8-bit bus 0x1234 becomes 0x34.
    value &= m_geo.BusMask();
    if (!Accept(NandCycle::DataIn, value))
        return;
    if (Busy()) {
        Violation("data-in cycle 0x%02X while busy", value);
        return;
    }
    switch (m_pending) {
    case Pending::SetFeatures:
        if (m_addr.empty()) {
            Violation("set features data 0x%02X before its address", value);
            return;
        }
        if (m_data_count >= 4) {
            Violation("set features data 0x%02X beyond four bytes", value);
            return;
        }
        // Each byte takes effect as it arrives, so a sequence broken off after two bytes leaves
        // those two changed.
        m_features[m_feature_addr][m_data_count++] = static_cast<uint8_t>(value);
        if (m_data_count == 4) {
            m_pending = Pending::None;
            m_addr.clear();
            m_data_count = 0;
            SetBusy(m_timing.features);
        }
        return;
    case Pending::Program:
    case Pending::OtpProgram:
        if (m_addr.size() != FullCycles()) {
            Violation("program data 0x%02X after %zu address cycles, expected %u", value, m_addr.size(), FullCycles());
            // Padding the address to full length silences this message for the remaining data and
            // lets the confirm pass its length check. The invalid target then makes the program do
            // nothing.
            m_addr.assign(FullCycles(), 0); // report once
            m_target.valid = false;
            return;
        }
        if (m_column >= m_geo.PageWords()) {
            Violation("program data 0x%02X beyond the end of the page (column %u)", value, m_column);
            return;
        }
        StoreDataWord(value);
        return;
    default:
        Violation("data-in cycle 0x%02X without a program command (pending: %s)", value, PendingName(m_pending));
        return;
    }
}

uint16_t NandDevice::DataOutCycle()
{
    RefreshOnExit refresh{*this};
    // All ones is what the host reads whenever a cycle is refused or no output is selected.
    uint16_t value = m_geo.BusMask();
    if (!m_powered || !m_selected) {
        // Called only for the violation it reports; the gate is bound to refuse here.
        Accept(NandCycle::DataOut, 0);
        return value;
    }
    // Must be tested before busy, because polling the status during an operation is the normal
    // case.
    if (m_output == Output::Status) {
        value = Status();
    } else if (Busy()) {
        Violation("data-out cycle while busy");
    } else if (m_pending == Pending::Read && !m_addr.empty()) {
        Violation("page data read before the read confirm 0x30");
    } else {
        switch (m_output) {
        case Output::Id:
            // Reading on past the ID bytes gives zeros and no violation.
            value = m_out_index < m_id.size() ? m_id[m_out_index] : 0x00;
            ++m_out_index;
            break;
        case Output::Features:
            value = m_out_index < 4 ? Feature(m_feature_addr)[m_out_index] : 0x00;
            ++m_out_index;
            break;
        case Output::Page:
            if (m_column >= m_geo.PageWords()) {
                Violation("data-out beyond the end of the page (column %u)", m_column);
            } else if (m_geo.data_width == 16) {
                // The first byte of a pair is the high half of the word: 0x12, 0x34 is read as
                // 0x1234.
                value = static_cast<uint16_t>(m_out[2 * m_column] << 8 | m_out[2 * m_column + 1]);
                ++m_column;
            } else {
                value = m_out[m_column++];
            }
            break;
        default:
            Violation("data-out cycle with no data output selected");
            break;
        }
    }
    value &= m_geo.BusMask();
    // Done last so that the trace records the value actually driven.
    Accept(NandCycle::DataOut, value);
    return value;
}

// Gives the same result as feeding the words one by one, but copies them in one go when nothing
// can go wrong: chip selected, not busy, and the whole burst inside the page.
void NandDevice::DataInBurst(const uint8_t* bytes, uint32_t words)
{
    const uint32_t bpw = m_geo.BytesPerWord();
    const bool fast = m_fast_in && m_selected && m_clock.Now() >= m_busy_until &&
                      m_column + uint64_t(words) <= m_page_words;
    Changed();
    if (fast) {
        std::memcpy(m_reg.data() + size_t(m_column) * bpw, bytes, size_t(words) * bpw);
        m_column += words;
        // Must be counted here as well, since a nonzero count is what closes the address phase.
        m_data_count += words;
        return;
    }
    // The slow way checks each word, so violations name the exact cycle and the words before it
    // still count.
    for (uint32_t i = 0; i < words; ++i)
        DataIn(bpw == 2 ? static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]) : bytes[i]);
}

// The reading counterpart of DataInBurst, with the same conditions for the direct copy. The bytes
// may come straight from the page store.
void NandDevice::DataOutBurst(uint8_t* bytes, uint32_t words)
{
    const uint32_t bpw = m_geo.BytesPerWord();
    const bool fast = m_fast_out && m_selected && m_clock.Now() >= m_busy_until &&
                      m_column + uint64_t(words) <= m_page_words;
    Changed();
    if (fast) {
        std::memcpy(bytes, m_out + size_t(m_column) * bpw, size_t(words) * bpw);
        m_column += words;
        return;
    }
    for (uint32_t i = 0; i < words; ++i) {
        const uint16_t v = DataOut();
        if (bpw == 2) {
            bytes[2 * i] = static_cast<uint8_t>(v >> 8);
            bytes[2 * i + 1] = static_cast<uint8_t>(v);
        } else {
            bytes[i] = static_cast<uint8_t>(v);
        }
    }
}

// Address cycles arrive low byte first: 0x05, 0x01 give 0x0105. Cycles that are missing count as
// zero.
uint32_t NandDevice::AddressValue(uint32_t first, uint32_t count) const
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < count && first + i < m_addr.size(); ++i)
        v |= uint32_t(m_addr[first + i]) << (8 * i);
    return v;
}

// Returns an invalid target after reporting a violation; callers test only the valid flag. With
// for_program set, the OTP protect page is a legal address too.
NandDevice::Target NandDevice::DecodeTarget(bool otp, bool row_only, bool for_program)
{
    Target t;
    const uint32_t cols = row_only ? 0 : m_geo.ColumnCycles();
    const uint32_t column = row_only ? 0 : AddressValue(0, cols);
    const uint32_t row = AddressValue(cols, m_geo.RowCycles());
    // A column equal to the page length still passes; the data cycles report any access made
    // there.
    if (column > m_geo.PageWords()) {
        Violation("column %u beyond the page of %u words", column, m_geo.PageWords());
        return t;
    }
    // With 64 pages per block, row 133 is block 2, page 5.
    const uint32_t block = row / m_geo.pages_per_block;
    const uint32_t page = row % m_geo.pages_per_block;
    if (block >= m_geo.blocks) {
        Violation("row 0x%X beyond the device", row);
        return t;
    }
    t.otp = otp;
    t.column = column;
    t.block = block;
    t.page = page;
    if (otp) {
        if (for_program && block == 0 && page == m_geo.otp_protect_page) {
            // The page number is left as it is, because a protect target is never used to index
            // the OTP pages.
            t.protect = true;
        } else if (block != 0 || page < m_geo.otp_first_page || page >= m_geo.otp_first_page + m_geo.otp_pages) {
            Violation("block %u page %u outside the OTP area", block, page);
            return t;
        } else {
            // From here on the page is an index into the OTP pages: with a first page of 2, page 5
            // becomes index 3.
            t.page = page - m_geo.otp_first_page;
        }
    }
    t.valid = true;
    return t;
}

// Tells whether an injected fault strikes now. A count of 2 strikes twice and is then removed; a
// count of zero or less never runs out.
bool NandDevice::TakeFault(std::map<uint64_t, int>& faults, uint64_t key)
{
    auto it = faults.find(key);
    if (it == faults.end())
        return false;
    if (it->second > 0 && --it->second == 0)
        faults.erase(it);
    return true;
}

// Selects the page output even for an invalid target, which reads as erased, sets no busy time, is
// not counted and leaves the last valid read in place.
void NandDevice::StartRead(const Target& t)
{
    m_reg_valid = true;
    m_output = Output::Page;
    m_column = t.column;
    m_fail = false;
    if (!t.valid) {
        ShowStored(PageStore::kErased);
        return;
    }
    m_last_read = t;
    ++m_count.reads;
    if (t.otp) {
        ShowStored(m_otp[t.page]);
        SetBusy(m_timing.otp_read);
        return;
    }
    const PageStore::Handle slot = m_pages[Index(t.block, t.page)];
    // Block in the upper and page in the lower 32 bits, the same key that the program faults use.
    auto it = m_flips.find(uint64_t(t.block) << 32 | t.page);
    if (it == m_flips.end()) {
        ShowStored(slot);
    } else {
        // Flipped bits on the way out: the page register carries them.
        Load(slot);
        // Stored bytes are held through shared handles and must not be altered, so the flips are
        // applied to a copy in the register.
        ShowRegister();
        auto& list = it->second;
        for (auto& f : list)
            if (f.byte < m_reg.size())
                m_reg[f.byte] ^= f.mask;
        // Runs backwards, so removing an entry does not shift the ones still to be visited. A
        // negative count is never used up.
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].reads > 0 && --list[i].reads == 0)
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        // Without this, later reads of the page would go on copying it for an empty list.
        if (list.empty())
            m_flips.erase(it);
    }
    SetBusy(m_timing.read);
}

void NandDevice::ShowStored(PageStore::Handle slot)
{
    // Taken before the old reference is dropped, so that showing the same slot again cannot free
    // it in between. Holding it also keeps the output bytes alive if the page is erased or
    // reprogrammed meanwhile.
    m_store.AddRef(slot);
    m_store.Release(m_out_slot);
    m_out_slot = slot;
    m_out = slot == PageStore::kErased ? m_erased : m_store.Bytes(slot);
}

void NandDevice::ShowRegister()
{
    m_store.Release(m_out_slot);
    m_out_slot = PageStore::kErased;
    // Remains valid because the register is always refilled at the same size and so does not move.
    m_out = m_reg.data();
}

void NandDevice::Load(PageStore::Handle slot)
{
    if (slot == PageStore::kErased)
        m_reg.assign(m_geo.PageBytes(), 0xFF);
    else
        std::memcpy(m_reg.data(), m_store.Bytes(slot), m_reg.size());
}

std::vector<uint8_t> NandDevice::Contents(PageStore::Handle slot) const
{
    if (slot == PageStore::kErased)
        return std::vector<uint8_t>(m_geo.PageBytes(), 0xFF);
    const uint8_t* bytes = m_store.Bytes(slot);
    return std::vector<uint8_t>(bytes, bytes + m_geo.PageBytes());
}

// Takes the new handle before releasing the old one, so the old bytes still exist while the data
// is being read.
void NandDevice::Store(PageStore::Handle& slot, const uint8_t* data)
{
    PageStore::Handle next = m_store.Intern(data, m_geo.PageBytes());
    m_store.Release(slot);
    slot = next;
}

// Merges the register into the target page. The fail flag is cleared first, so a status read tells
// of this operation alone.
void NandDevice::Program(const Target& t)
{
    m_fail = false;
    if (!t.valid)
        return;
    ++m_count.programs;
    // Such an attempt still counts as a program, but sets neither busy nor fail.
    if (m_write_protected)
        return; // the device ignores the operation; status shows the protection
    SetBusy(m_timing.program);
    if (t.otp) {
        // Tested before the protect request, so protecting an area that is already protected fails
        // as well.
        if (m_otp_protected) {
            m_fail = true;
            return;
        }
        if (t.protect) {
            m_otp_protected = true;
            return;
        }
    } else if (TakeFault(m_program_faults, uint64_t(t.block) << 32 | t.page)) {
        m_fail = true;
        return;
    }
    PageStore::Handle& slot = t.otp ? m_otp[t.page] : m_pages[Index(t.block, t.page)];
    // Programming can only turn ones into zeros: 0x3C over 0xF0 leaves 0x30. An erased page is all
    // ones, so there is nothing to merge.
    if (slot != PageStore::kErased) {
        const uint8_t* old = m_store.Bytes(slot);
        for (size_t i = 0; i < m_reg.size(); ++i)
            m_reg[i] &= old[i];
    }
    Store(slot, m_reg.data());
}

void NandDevice::Erase(uint32_t block)
{
    m_fail = false;
    ++m_count.erases;
    if (m_write_protected)
        return;
    SetBusy(m_timing.erase);
    // The factory-bad test comes first, so a bad block that refuses to erase does not use up an
    // injected fault.
    if ((IsFactoryBad(block) && !m_bad_erasable) || TakeFault(m_erase_faults, block)) {
        m_fail = true;
        return;
    }
    // Swaps handles and writes no bytes. A page still selected for output keeps its contents
    // through its own reference.
    for (uint32_t p = 0; p < m_geo.pages_per_block; ++p) {
        auto& slot = m_pages[Index(block, p)];
        m_store.Release(slot);
        slot = PageStore::kErased;
    }
}

// Reads the array past the bus: no cycles, no busy time, and injected bit flips do not show.
std::vector<uint8_t> NandDevice::ArrayPage(uint32_t block, uint32_t page) const
{
    if (block >= m_geo.blocks || page >= m_geo.pages_per_block)
        throw std::out_of_range("NandDevice::ArrayPage");
    return Contents(m_pages[Index(block, page)]);
}

bool NandDevice::PageErased(uint32_t block, uint32_t page) const
{
    if (block >= m_geo.blocks || page >= m_geo.pages_per_block)
        throw std::out_of_range("NandDevice::PageErased");
    // Compares the handle, not the bytes, so it costs the same for any page size.
    return m_pages[Index(block, page)] == PageStore::kErased;
}

void NandDevice::SetArrayPage(uint32_t block, uint32_t page, const std::vector<uint8_t>& bytes)
{
    if (block >= m_geo.blocks || page >= m_geo.pages_per_block || bytes.size() != m_geo.PageBytes())
        throw std::out_of_range("NandDevice::SetArrayPage");
    // Replaces the contents outright, so unlike a program operation it can turn zeros back into
    // ones.
    Store(m_pages[Index(block, page)], bytes.data());
}

std::vector<uint8_t> NandDevice::OtpPage(uint32_t index) const
{
    if (index >= m_otp.size())
        throw std::out_of_range("NandDevice::OtpPage");
    return Contents(m_otp[index]);
}

// Works on protected OTP pages too, since protection is checked only when programming over the
// bus.
void NandDevice::SetOtpPage(uint32_t index, const std::vector<uint8_t>& bytes)
{
    if (index >= m_otp.size() || bytes.size() != m_geo.PageBytes())
        throw std::out_of_range("NandDevice::SetOtpPage");
    Store(m_otp[index], bytes.data());
}

std::array<uint8_t, 4> NandDevice::Feature(uint8_t address) const
{
    auto it = m_features.find(address);
    // A feature address that was never written reads as four zeros.
    return it == m_features.end() ? std::array<uint8_t, 4>{} : it->second;
}

void NandDevice::AddFactoryBadBlock(uint32_t block, uint8_t mark)
{
    if (block >= m_geo.blocks)
        throw std::out_of_range("NandDevice::AddFactoryBadBlock");
    m_factory_bad.insert(block);
    // The mark fills the whole of the block's first two pages, or of its only page, and replaces
    // what they held.
    const std::vector<uint8_t> marked(m_geo.PageBytes(), mark);
    for (uint32_t p = 0; p < 2 && p < m_geo.pages_per_block; ++p)
        Store(m_pages[Index(block, p)], marked.data());
}

// Setting it again for the same page replaces the remaining count. A count of zero or less makes
// the page fail for good.
void NandDevice::FailProgram(uint32_t block, uint32_t page, int times)
{
    m_program_faults[uint64_t(block) << 32 | page] = times;
}

// Counts in the same way as FailProgram, but for a whole block.
void NandDevice::FailErase(uint32_t block, int times) { m_erase_faults[block] = times; }

void NandDevice::FlipBits(uint32_t block, uint32_t page, uint32_t byte, uint8_t mask, int reads)
{
    // Zero reads means no flip at all here, unlike the zero count of the program and erase faults;
    // a negative number flips on every read.
    if (reads == 0 || mask == 0)
        return;
    // Flips on one page add up. Because they are applied by XOR, two flips of the same bit cancel
    // out while both are active.
    m_flips[uint64_t(block) << 32 | page].push_back({byte, mask, reads});
}

} // namespace sim
