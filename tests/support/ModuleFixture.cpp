/*
 * Wraps each module test in a copy of the static device records, taken at construction and written
 * back in TearDown(). The host driver exists only from LoadModule() until teardown, so driver()
 * must not be used before loading.
 */
#include "ModuleFixture.h"

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "platform/kernel/SimKernel.h"

DeviceRecordsSnapshot::DeviceRecordsSnapshot()
    : m_parms(device::_parms), m_pins(device::_pins), m_groups(device::IntTovSectorGroups),
      m_alg_params(device::alg_params), m_otp_info(device::nandotp_info), m_otp_sectors(device::OTPSectors),
      m_bbmark(device::default_BBmark_16bitsmallpage)
{
}

void DeviceRecordsSnapshot::Restore() const
{
    device::_parms = m_parms;
    device::_pins = m_pins;
    device::IntTovSectorGroups = m_groups;
    device::alg_params = m_alg_params;
    device::nandotp_info = m_otp_info;
    device::OTPSectors = m_otp_sectors;
    device::default_BBmark_16bitsmallpage = m_bbmark;
}

void ModuleTest::TearDown()
{
    SimTest::TearDown();
    // The driver is destroyed before the records change under it.
    m_driver.reset();
    m_records.Restore();
}

void ModuleTest::LoadModule(uint32_t timeout_ms)
{
    m_driver = std::make_unique<sim::HostDriver>(host(), timeout_ms);
    m_driver->Load(&lm_configuration, sizeof lm_configuration, lm_alg_main);
}

OLAlgorithm* ModuleTest::LoadAndConnect()
{
    LoadModule();
    return m_driver->Connect();
}

size_t DebugCount(const std::string& text)
{
    const std::string all = sim::debug_text();
    size_t n = 0;
    // Stepping by the text's length counts matches without overlap: "aa" occurs twice in "aaaa".
    // The text must not be empty, or the search would never advance.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++n;
    return n;
}

void* PoolStart()
{
    // The entry is freed at once, so the result is for comparing addresses, not for access.
    void* p = LM_Phapi::AlignedBufGet(1);
    LM_Phapi::AlignedBufFree(p);
    return p;
}
