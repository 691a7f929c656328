/*
 * Sets up bare NAND devices and a hardware object for tests that issue operations themselves. The
 * fixture owns the object through m_hw, and TearDown() deletes it if the test has not. Raises()
 * turns host exceptions into values, which setup and teardown report as test failures.
 */
#include "NandFixture.h"

#include "platform/bus/SimTime.h"

sim::ProgrammerConfig NandTest::Config() const
{
    sim::ProgrammerConfig c;
    c.nand_geometry = sim::NandGeometry::Standard(32);
    return c;
}

void NandTest::TearDown()
{
    if (m_hw) {
        if (auto e = Raises([this] { DeleteHardwareApi(); }))
            ADD_FAILURE() << "destroying the hardware object raised " << e->describe();
    }
    SimTest::TearDown();
}

void NandTest::FactoryBad(int socket_index, std::initializer_list<uint32_t> blocks)
{
    for (uint32_t b : blocks)
        device(socket_index).AddFactoryBadBlock(b);
}

void NandTest::PowerOn()
{
    host().VccSet(180, 0);
    host().PinLevelSet(kPinCE, PIN_LEVEL_LOW, 0, 0);
    // The first reset a device needs after power-on, as the engine's
    // power-up gives it, and the time it takes.
    for (int s = 0; s < 4; ++s) {
        // The reset goes straight to each device, so no hardware object is needed yet.
        device(s).SetSelected(true);
        device(s).CommandLatch(0xFF);
    }
    // One wait serves all four resets, using device 0's timing.
    sim::advance_time_us(device(0).Timing().reset);
}

NANDHardwareAPI* NandTest::CreateHardwareApi()
{
    RegisterHost();
    m_hw = NANDHardwareAPI::CreateObj();
    return m_hw;
}

void NandTest::DeleteHardwareApi()
{
    NANDHardwareAPI* hw = m_hw;
    // Cleared before the deletion, so if that raises, TearDown() does not delete the object a
    // second time.
    m_hw = nullptr;
    if (hw)
        hw->DeleteObj();
}

NANDHardwareAPI* NandTest::MakeHardwareApi(bool adapter_listed)
{
    CreateHardwareApi();
    // A nonzero result is recorded but the pins are still set; an exception skips the rest.
    if (auto e = Raises([&] {
            if (m_hw->Initialize(&host(), adapter_listed) != 0)
                ADD_FAILURE() << "Initialize returned nonzero";
            if (adapter_listed)
                m_hw->InitPins(kPinCE, PIN_NAME_E{0xA6}, PIN_NAME_E{0xA7}, PIN_NAME_E{0xA5}, PIN_NAME_E{0xA4});
            else
                m_hw->InitPins(kPinCE, kPinWE, kPinOE, kPinALE, kPinCLE);
        }))
        ADD_FAILURE() << "setting up the hardware object raised " << e->describe();
    return m_hw;
}

std::optional<sim::HostException> NandTest::Raises(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const sim::HostException& e) {
        // Returned as a copy, since the caught object ends with the handler; other exception types
        // pass through.
        return e;
    }
    return std::nullopt;
}
