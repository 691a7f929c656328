// The flash class, the image-paging interface, the 64-bit view and FlashAlg64.
#include "include/FlashAlg.h"

#include <iterator>

#include "frame/LM_Phapi.h"
#include "include/FlashAlg64.h"

namespace {

// A device-parameter field that "SFSPCFY: <name>" may overwrite. Exactly one
// of the two member pointers is set.
struct DevParmsOverride {
    // The full key handed to SFValueGet, prefix included; it has to match the host's name for the
    // value exactly.
    const char* feature;
    uint16_t DEVPARMS::*field16;
    // Used when field16 is null, so a row with neither pointer set would write through a null
    // member pointer.
    uint32_t DEVPARMS::*field32;
};

// In the order the host is asked.
constexpr DevParmsOverride kDevParmsOverrides[] = {
    {"SFSPCFY: manufacturer_id", &DEVPARMS::manufacturer_id, nullptr},
    {"SFSPCFY: device_id", &DEVPARMS::device_id, nullptr},
    {"SFSPCFY: voltage_vcc", &DEVPARMS::voltage_vcc, nullptr},
    {"SFSPCFY: voltage_vpp", &DEVPARMS::voltage_vpp, nullptr},
    {"SFSPCFY: voltage_vih", &DEVPARMS::voltage_vih, nullptr},
    {"SFSPCFY: voltage_ref", &DEVPARMS::voltage_ref, nullptr},
    {"SFSPCFY: reserved1", nullptr, &DEVPARMS::reserved1},
    {"SFSPCFY: reserved2", nullptr, &DEVPARMS::reserved2},
    {"SFSPCFY: reserved3", nullptr, &DEVPARMS::reserved3},
    {"SFSPCFY: reserved4", nullptr, &DEVPARMS::reserved4},
    {"SFSPCFY: voltage_vcc_high", &DEVPARMS::voltage_vcc_high, nullptr},
    {"SFSPCFY: voltage_vpp_high", &DEVPARMS::voltage_vpp_high, nullptr},
    {"SFSPCFY: voltage_vih_high", &DEVPARMS::voltage_vih_high, nullptr},
    {"SFSPCFY: voltage_vcc_low", &DEVPARMS::voltage_vcc_low, nullptr},
    {"SFSPCFY: voltage_vpp_low", &DEVPARMS::voltage_vpp_low, nullptr},
    {"SFSPCFY: voltage_vih_low", &DEVPARMS::voltage_vih_low, nullptr},
    {"SFSPCFY: voltage_vcc_prog", &DEVPARMS::voltage_vcc_prog, nullptr},
    {"SFSPCFY: voltage_vpp_prog", &DEVPARMS::voltage_vpp_prog, nullptr},
    {"SFSPCFY: voltage_vih_prog", &DEVPARMS::voltage_vih_prog, nullptr},
};
// Stops the build when a row is added or dropped without this count being changed as well.
static_assert(std::size(kDevParmsOverrides) == 19);

} // namespace

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : OLAlgorithm(parms, pins, type, api_type), m_devsectors_p(sectors)
{
}

// The cast gives null when the API is not a FlashProgAPI. Initialize then skips the overrides, and
// RaiseUnsupported reports through LM_Phapi. Set the pointer before Initialize, or no overrides
// are read.
void FlashAlg::ProgApiPtrSet(ProgAPI* api)
{
    OLAlgorithm::ProgApiPtrSet(api);
    m_flashapi_p = dynamic_cast<FlashProgAPI*>(api);
}

// The base class is initialised first, so the overrides are written after its work and have the
// last word.
void FlashAlg::Initialize()
{
    OLAlgorithm::Initialize();
    if (m_flashapi_p != nullptr)
        DevParmsOverridesApply();
}

// Asks the host for each key in table order and writes the values it finds into the device
// parameters. Fields whose key is not found keep their value. Returns true if at least one key was
// found, even when there were no parameters to write to.
bool FlashAlg::DevParmsOverridesApply()
{
    m_flashapi_p->EvtLogPost("FlashAlg:Initialize()\n");
    bool any_found = false;
    for (const DevParmsOverride& o : kDevParmsOverrides) {
        uint32_t value = 0;
        if (!m_flashapi_p->SFValueGet(o.feature, &value))
            continue;
        any_found = true;
        // Without device parameters the value is dropped, but the remaining keys are still asked
        // for.
        if (m_devparms_p == nullptr)
            continue;
        // 16-bit fields keep only the low half of the host's value: 0x12345 is stored as 0x2345.
        if (o.field16 != nullptr)
            m_devparms_p->*o.field16 = static_cast<uint16_t>(value);
        else
            m_devparms_p->*o.field32 = value;
    }
    if (any_found)
        m_flashapi_p->EvtLogPost("FlashAlg:Initialize(), some SFSPCFY value found\n");
    return any_found;
}

// Reports through the algorithm's own host API when there is one, else through the static LM_Phapi
// route, so a call before ProgApiPtrSet still has a way to report.
void FlashAlg::RaiseUnsupported(unsigned short line, const char* file) const
{
    if (m_flashapi_p != nullptr)
        m_flashapi_p->ExceptionThrow(kUnsupportedCode, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(kUnsupportedCode, line, file, nullptr);
}

DEVSECTORS* FlashAlg::GetDevSectors()
{
    return m_devsectors_p;
}

uint32_t FlashAlg::GetNumSectors()
{
    return m_devparms_p != nullptr ? m_devparms_p->num_sectors : 0;
}

// The answer is the return value alone: out is optional and is set to null even when the query is
// supported, so callers must not expect an interface pointer from it.
bool AlgImagePaging::IsSupported(ALG_SUPPORT_QUERY_E query, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return query == ALG_SUPPORT_IMAGE_PAGING;
}

// Only the pointers are stored, so both tables must outlive this object.
Alg64::Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64) : m_devsectorgroups_p(groups), m_devparms64_p(parms64)
{
}

DEVSECTORGROUPS* Alg64::GetDevSectorGroups()
{
    return m_devsectorgroups_p;
}

DEVPARMS_64* Alg64::GetDevParms64()
{
    return m_devparms64_p;
}

// Joins the two bases: the sector table goes to FlashAlg, while the sector groups and 64-bit
// parameters go to Alg64.
FlashAlg64::FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups,
                       DEVPARMS_64* parms64, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : FlashAlg(parms, pins, sectors, type, api_type), Alg64(groups, parms64)
{
}
