// Root of the host-facing algorithm classes: host link, supplies, and the
// destruction rule the frame applies at signal 4.
#include "include/FlashAlg.h"

#include "frame/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "include/Kernel.h"

OLAlgorithm::OLAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : OLAlgorithm(parms, pins, ALGO_TYPE_GENERIC, PROG_API_GENERIC)
{
}

OLAlgorithm::OLAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E api_type)
    : m_devparms_p(parms), m_devpins_p(pins), m_algo_type(type), m_progapi_type(api_type)
{
    kern::dbg_printf("OLAlgorithm Constructed\n");
}

OLAlgorithm::~OLAlgorithm() = default;

void OLAlgorithm::ProgApiPtrSet(ProgAPI* api)
{
    m_progapi_p = api;
    // A host of the flash type hands over a FlashProgAPI; the frame services
    // reach the host through it.
    if (APITypeGet() == PROG_API_FLASH)
        LM_Phapi::LMRegisterAPI(dynamic_cast<FlashProgAPI*>(api));
}

void OLAlgorithm::Initialize()
{
    if (m_progapi_p == nullptr)
        return;
    m_SktInfo1 = m_progapi_p->SktInfoGet();
    m_GangSktBase1 = m_progapi_p->GangSktBaseAddrGet();
    m_SktInfo2 = m_SktInfo1;
    m_GangSktBase2 = m_GangSktBase1;
    m_SktInfo3 = m_SktInfo1;
    m_GangSktBase3 = m_GangSktBase1;
    m_AuxRegPtr = m_progapi_p->AuxRegPtrGet();
    m_AuxValue = m_progapi_p->AuxValueGet();
    kern::dbg_printf("OLAlgorithm Initialized\n");
}

DEVPARMS* OLAlgorithm::GetDevParms()
{
    return m_devparms_p;
}

DEVPINS* OLAlgorithm::GetDevPins()
{
    return m_devpins_p;
}

uint32_t OLAlgorithm::AlgoTypeGet()
{
    return m_algo_type;
}

PROG_API_TYPE_E OLAlgorithm::APITypeGet()
{
    return m_progapi_type;
}

void OLAlgorithm::PowerUp()
{
    if (m_progapi_p == nullptr || m_devparms_p == nullptr)
        return;
    m_progapi_p->VccSet(m_devparms_p->voltage_vcc, 1);
    m_progapi_p->VppSet(m_devparms_p->voltage_vpp, 1);
    m_progapi_p->VihSet(m_devparms_p->voltage_vih, 1);
}

void OLAlgorithm::PowerDown()
{
    if (m_progapi_p == nullptr)
        return;
    m_progapi_p->VccSet(0, 1);
    m_progapi_p->VppSet(0, 1);
    m_progapi_p->VihSet(0, 1);
}

void OLAlgorithm::AlgorithmDestruct(OLAlgorithm* p)
{
    if (p == nullptr)
        return;
    // The family is the low half of the type word; bit 31 only says where the
    // object lives.
    const uint32_t family = p->AlgoTypeGet() & kAlgoTypeMask;
    switch (family) {
    case 3:
    case 4:
        delete p;
        break;
    case ALGO_TYPE_FLASH_PAGED:
    case 8:
    case 9: {
        AlgImagePaging* paging = ImagePagingView(p);
        if (paging == nullptr)
            break;
        if (p->m_algo_type & ALGO_TYPE_POOL_PLACED) {
            kern::dbg_printf("OLAlg Destruct: manual delete from LM_Phapi buffer\n");
            void* full = dynamic_cast<void*>(paging);
            paging->~AlgImagePaging();
            LM_Phapi::AlignedBufFree(full);
        } else {
            delete paging;
        }
        break;
    }
    case 6:
        delete ImagePagingView(p);
        break;
    default:
        break;
    }
}
