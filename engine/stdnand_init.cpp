// StdNand::Initialize: host buffers, the device-record overrides, the FPGA
// access object, the engine's special features, the bad-block scheme, the
// die table and the Velocast gating.
#include <cstdio>
#include <cstring>

#include "engine/stdnand.h"
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "include/Kernel.h"

namespace {

const char kBuildTime[] = __DATE__ " " __TIME__;

const char kVerifyAfterProgramming[] = "Verify After Programming";
const char kVerifyLevel[] = "Verify Level";

// The default x16 small-page mark codes, rewritten to compare under `mask`.
void RewriteMarkCodes(uint16_t mask)
{
    for (uint16_t& code : device::default_BBmark_16bitsmallpage) {
        if (code == 0 || code == 15)
            continue;
        const bool or_code = (code % 2) == 0;
        uint16_t rewritten = code;
        if (mask == 0x0000)
            rewritten = or_code ? 2 : 1;
        else if (mask == 0xFF00)
            rewritten = or_code ? 4 : 3;
        else if (mask == 0x00FF)
            rewritten = or_code ? 6 : 5;
        code = rewritten;
    }
}

} // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* parms)
{
    std::memset(parms, 0, sizeof *parms);
    parms->PageSize = m_MainWords + m_SpareWords;
    switch (m_AleStyle) {
    case 0:
        parms->NumAddrBytes = 3;
        break;
    case 1:
    case 2:
    case 4:
        parms->NumAddrBytes = 4;
        break;
    case 3:
    case 5:
    case 6:
    case 7:
        parms->NumAddrBytes = 5;
        break;
    default:
        Raise(552, __LINE__, "m_AleStyle invalid");
        return;
    }
    parms->DataWidth = m_DataWidth;
    parms->WaitStates = m_FpgaWaitStates;
    parms->TwoByteReadCmd = (Parms().reserved2 & 0x11) ? 1 : 0;
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

void StdNand::SetUpHardware()
{
    if (m_NandAPI_p->SpeedUpInstalled()) {
        NAND_API_PARMS api_parms;
        InitAPIParams(&api_parms);
        m_NandAPI_p->SetFPGADefaults();
        m_NandAPI_p->SM_InitNandParameters(&api_parms);
    }
    m_NandAPI_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

void StdNand::Initialize()
{
    // Everything below needs the host; without one there is nothing to set up.
    if (!m_flashapi_p)
        return;
    kern::dbg_printf("*******StdNand was built at %s*******************\n", kBuildTime);
    // Set again once every step below has run: an Initialize that raised
    // part-way leaves members that power-up needs unset.
    m_bInitialized = false;

    // Settings that belong to one image start afresh with every job.
    g_LastFreeCheckBlock = 0;

    if (!m_PrimaryBadBlockInfo_p) {
        m_PrimaryBadBlockInfo_p = AllocHostBuffer(m_DevBlocks);
        if (!m_PrimaryBadBlockInfo_p) {
            Raise(553, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
            return;
        }
    }
    if (!m_SecondaryBadBlockInfo_p) {
        m_SecondaryBadBlockInfo_p = AllocHostBuffer(m_DevBlocks);
        if (!m_SecondaryBadBlockInfo_p) {
            Raise(553, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
            return;
        }
    }

    OLAlgorithm::Initialize();
    DevParmsOverridesApply();

    if (!m_NandAPI_p) {
        m_NandAPI_p = NANDHardwareAPI::CreateObj();
        if (!m_NandAPI_p) {
            Raise(553, __LINE__, "NandAPI initialize failed");
            return;
        }
    }
    if (m_NandAPI_p->Initialize(m_flashapi_p, m_bAdapterListed) != 0) {
        Raise(552, __LINE__, "NandAPI initialize failed");
        return;
    }

    const bool x16 = m_DataWidth == 16;
    const bool small_page = m_MainWords < 1024;
    uint32_t value = 0;
    if (m_flashapi_p->SFValueGet("BB: max allowed", &value) && value < m_DevBlocks)
        m_BlkBadMax = value;
    if (m_flashapi_p->SFValueGet("BB: mark position", &value) && value < m_SpareWords) {
        m_BadBlkmarkOffset = value;
        if (x16 && small_page) {
            auto& table = device::default_BBmark_16bitsmallpage;
            table.fill(0);
            table[32] = 15;
            if (value < 32)
                table[value] = 2;
        }
    }
    m_BBMarkMask = m_BBMarkCompMask;
    if (m_flashapi_p->SFValueGet("BB: mark mask", &value) && value != 0xFFFF && x16 && !m_bUse8BitBadBlockMarking) {
        m_BBMarkMask = static_cast<uint16_t>(value);
        if (small_page)
            RewriteMarkCodes(m_BBMarkMask);
    }
    kern::dbg_printf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                     static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkMask);

    const uint32_t poll_step = (Parms().reserved3 >> 8) & 0xF;
    m_uSdelayBusyPoll = poll_step == 0 ? 0 : 50u * (1u << poll_step) - 50u;
    kern::dbg_printf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

    SetUpHardware();

    BadBlockMgr::GetAllBBSchemes();
    if (!m_bb_mgr_p) {
        BadBlockMgr::BB_SCHEME_PARAMS params{};
        params.dev_blocks = m_DevBlocks;
        params.img_blocks = m_ImgBlocks;
        params.pages_per_block = m_PagesPerBlock;
        params.blk_bad_max = m_BlkBadMax;
        params.main_words = m_MainWords;
        params.spare_words = m_SpareWords;
        params.api_p = m_flashapi_p;
        params.bus_width = m_DataWidth;
        params.die_avail_start = static_cast<uint32_t>(m_die_avail_start);
        params.die_image_start = static_cast<uint32_t>(m_die_img_start);
        params.die_avail_end = static_cast<uint32_t>(m_die_avail_end);
        params.die_image_end = static_cast<uint32_t>(m_die_img_end);
        params.dev_avail_size = static_cast<uint32_t>(m_dev_avail_max);
        m_bb_mgr_p = BadBlockMgr::Construct(&params, m_BBMParamName);
        if (m_bb_mgr_p) {
            const uint32_t offset = m_bb_mgr_p->GetBadBlockMarkOffset();
            if (offset)
                m_BadBlkmarkOffset = offset & 0xFF;
            m_bb_mgr_p->Initialize();
            m_bb_mgr_p->NewImageDataNotify();
            m_bBBMInitialized = true;
        }
    }
    if (!m_bBBMInitialized) {
        Raise(553, __LINE__, "Initialization failed");
        return;
    }

    m_flashapi_p->JobParamTextGet(19);

    // Each setting below holds for this job only: one the job does not set
    // has its default, whatever an earlier job in this module set.
    m_bCheckBBMarkInDataFile = true;
    if (m_flashapi_p->SFValueGet("Check BB Marker In DataFile", &value) && value == 0)
        m_bCheckBBMarkInDataFile = false;

    InitErrorBitSettings();

    m_bForceOTPBlankCheck = false;
    if (Feature("Force OTP Blank Check", 0)) {
        m_bForceOTPBlankCheck = true;
        kern::dbg_printf("Force OTP Blank Check Enabled \n");
    }

    m_BBHandlingType = Feature("Bad block handling type", 1);
    if (m_BBHandlingType == 0)
        kern::dbg_printf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

    m_bFill00InitialBB = false;
    if (Feature("Fill00 to Initial BB", 0)) {
        if (m_flashapi_p->JobTypeGet() != 1) {
            Raise(553, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
            return;
        }
        m_bFill00InitialBB = true;
        kern::dbg_printf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
    }

    for (int s = 0; s < kSockets; ++s)
        m_FpgaRegs[s] = Reg16(m_flashapi_p->FPGARegPtrGet(13 + s));

    const uint32_t reserved2 = Parms().reserved2;
    if (reserved2 & (1u << 23)) {
        m_ReadyBitMask = static_cast<uint16_t>(1u << ((reserved2 >> 20) & 7));
        kern::dbg_printf("Ready Bit status is 0x%X\n", m_ReadyBitMask);
    } else {
        m_ReadyBitMask = 0x40;
    }

    value = Feature(kVerifyAfterProgramming, 0);
    PostF("%s=%d", kVerifyAfterProgramming, static_cast<int>(value));
    if (value > 1) {
        RaiseF(553, __LINE__, "Unexpected setting for %s", kVerifyAfterProgramming);
        return;
    }
    m_bVerifyAfterProg = value == 1;

    value = Feature(kVerifyLevel, 100);
    PostF("%s=%d", kVerifyLevel, static_cast<int>(value));
    switch (value) {
    case 10: m_VerifyLevel = 10; break;
    case 25: m_VerifyLevel = 4; break;
    case 50: m_VerifyLevel = 2; break;
    case 100: m_VerifyLevel = 1; break;
    default:
        RaiseF(553, __LINE__, "Unexpected setting for %s", kVerifyLevel);
        return;
    }

    // Every host allocation is checked, this one as its neighbours.
    if (!m_BBMarkPageBuf_p) {
        m_BBMarkPageBuf_p = AllocHostBuffer(m_PageBytes);
        if (!m_BBMarkPageBuf_p) {
            Raise(553, __LINE__, "No enough memory m_BBMarkPageBuf_p");
            return;
        }
    }
    std::memset(m_BBMarkPageBuf_p, 0xFF, m_PageBytes);

    InitFreePageSettings();

    m_BadBlockDetection = Feature("bad block detection", 0);
    if (m_BadBlockDetection) {
        m_BBMarkStyle = static_cast<uint32_t>(m_bb_mgr_p->BB_QueryStyle());
        Post("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
        Post("Please NOT insert programmed chips and blank chips together!\n");
        switch (m_BBMarkStyle) {
        case 0:
            Post("BBM Use BBMARK_DEFAULT BB mark style\n");
            if (Parms().reserved4 & 0x80)
                Post("value 0x00 of BB mark means bad block, otherwise good block\n");
            break;
        case 1:
            Post("BBM Use BBMARK_PAGECHECK BB mark style\n");
            break;
        case 2:
            Post("BBM Use BBMARK_TABLE BB mark style\n");
            break;
        default:
            Raise(553, __LINE__, "Error: Unknown BB MARK STYLE");
            return;
        }
    }

    BuildDieTable();

    const uint32_t reserved4 = Parms().reserved4;
    kern::dbg_printf("bad block detection is #%d\n", static_cast<int>(m_BadBlockDetection));
    kern::dbg_printf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(NumDies()));
    if (reserved4 & (1u << 12))
        kern::dbg_printf("SUBTRACT_STARTBLK for die block translate = true\n");
    if (reserved4 & (1u << 2))
        kern::dbg_printf("Force KVII to use std mode\n");
    if (m_PageBytes % 4)
        kern::dbg_printf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
    if (m_bb_mgr_p->BBMDisturbBlankCheck())
        kern::dbg_printf("BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
                         "supportted!\n");

    const uint32_t preprog = m_bb_mgr_p->GetNumBlocksPreProg();
    if (static_cast<int32_t>(preprog) > 0) {
        FreeHostBuffer(m_pPreProgFlags);
        m_PreProgFlagCount = 0;
        m_pPreProgFlags = AllocHostBuffer(preprog + 5);
        if (!m_pPreProgFlags) {
            Raise(553, __LINE__, "No enough memory m_pPreProgFlags");
            return;
        }
        std::memset(m_pPreProgFlags, 0, preprog + 5);
        m_PreProgFlagCount = preprog + 5;
        kern::dbg_printf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(preprog));
    }

    Post("While an addressed error report, The address is formatted as:\n");
    Post("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

    m_bCloseSafetyIDCheck = false;
    if (Feature("forcely close safety ID check", 0)) {
        m_bCloseSafetyIDCheck = true;
        Post("safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
             "forcely closed, NOT recommend!\n");
    }
    m_bHardwareECC = Feature("Hardware ECC", 0) == 1;

    InitVelocastGating();
    InitExtraIDs();
    m_bInitialized = true;
}

void StdNand::InitErrorBitSettings()
{
    m_ErrBitsPerPage = 0;
    m_ErrBitsPerPageSF = 0;
    m_ErrBitsPerChip = 0x0FFFFFFF;
    uint32_t value = 0;
    if (m_flashapi_p->SFValueGet("Error bits allowed in one page", &value)) {
        m_ErrBitsPerPage = value;
        m_ErrBitsPerPageSF = value;
    }
    PostF("Error bits allowed in one page=#%d", static_cast<int>(m_ErrBitsPerPageSF));
    value = 0;
    if (m_flashapi_p->SFValueGet("Error bits allowed per chip", &value) && value != 0)
        m_ErrBitsPerChip = value;
    PostF("Error bits allowed per chip=#%d", static_cast<int>(m_ErrBitsPerChip));

    const uint16_t version = m_NandAPI_p->m_FPGAVersion;
    if (m_ErrBitsPerPageSF > 14 && version >= 0xF000 && version != 0xF116 && version != 0xF117) {
        Raise(553, __LINE__, "Error bits allowed per page exceeds maximum of 14");
        return;
    }
    if (m_ErrBitsPerPageSF > 254) {
        if (m_NandAPI_p->m_ErrBitsAllowedPerSector != 0) {
            Post("We don't check SF <Error bits allowed in one page>");
        } else {
            Raise(553, __LINE__, "Error bits allowed per page exceeds maximum of 254");
            return;
        }
    }
}

void StdNand::InitFreePageSettings()
{
    m_bSkipFreePages = false;
    m_bSkipLastFreeSpace = false;
    if (Feature("Skip Free Pages", 0)) {
        m_bSkipFreePages = true;
        kern::dbg_printf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    }
    if (Feature("Skip Last Free Space", 0)) {
        m_bSkipLastFreeSpace = true;
        kern::dbg_printf("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                         "programming\n");
    }
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace)
        return;
    // One bit per page of the programming range, rounded up to whole bytes.
    const uint32_t status_bytes = (m_ImgBlocks * m_PagesPerBlock + 7) / 8;
    if (!m_pPageFreeStatus) {
        m_pPageFreeStatus = AllocHostBuffer(status_bytes);
        if (!m_pPageFreeStatus) {
            Raise(553, __LINE__, "No enough space for m_pPageFreeStatus");
            return;
        }
    }
    if (!m_pBlockLastFreeSpaceBgnPage) {
        m_pBlockLastFreeSpaceBgnPage = reinterpret_cast<uint16_t*>(AllocHostBuffer(m_ImgBlocks * 2));
        if (!m_pBlockLastFreeSpaceBgnPage) {
            Raise(553, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
            return;
        }
    }
    // The page analysis of an earlier image must not carry over to this one.
    std::memset(m_pPageFreeStatus, 0, status_bytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_ImgBlocks * 2);
}

void StdNand::BuildDieTable()
{
    // The engine's own one-die table came from an earlier job's settings:
    // this job's may ask for more dies than it holds.
    if (m_DieInfo_p == &m_OwnDieInfo)
        m_DieInfo_p = nullptr;
    if (m_DieInfo_p)
        return;
    if (Parms().reserved4 & 0xF00) {
        Raise(553, __LINE__, "Error: No die info while die numbers > 1");
        return;
    }
    m_OwnDieInfo.device_id = Parms().device_id;
    m_OwnDieInfo.pin_ce = m_pinCE;
    m_OwnDieInfo.first_block = 0;
    m_OwnDieInfo.last_block = m_DevBlocks - 1;
    m_DieInfo_p = &m_OwnDieInfo;
}

void StdNand::InitVelocastGating()
{
    if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
        bDisable_VC = true;
        Post("Disable VC as Skip Free Pages enabled.\n");
    }
    const uint32_t blocks = m_bb_mgr_p->NumBlocksProgGet();
    for (uint32_t i = 0; i < blocks; ++i) {
        if (m_flashapi_p->SectorSelGet(1, i + m_SectorIdxOffset) && QueryExpOnChipECCState(static_cast<int>(i))) {
            bDisable_VC = true;
            Post("Disable VC as On-Chip ECC enabled.\n");
            break;
        }
    }
    if (NumDies() > 1) {
        bDisable_VC = true;
        Post("Disable VC as Multi-Dies not supported yet\n");
    }
    if (Feature("Disable Velocast", 0)) {
        bDisable_VC = true;
        Post("Disable VC as special feature disabled it\n");
    }
    if (IsSupported(ALG_SUPPORT_VELOCAST, nullptr)) {
        Post("WARNNING: Velocast can't fully support checking BB mark within data file\n");
        Post("Velocast can be disabled via speical feature [Disable Velocast]\n");
    }
}

void StdNand::InitExtraIDs()
{
    const uint32_t count = Feature("extra ID: check extra IDs", 0);
    m_ExtraIDCount = (count >= 1 && count <= kMaxExtraIDs) ? count : 0;
    if (m_ExtraIDCount == 0)
        return;
    char line[256];
    int length = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(m_ExtraIDCount));
    for (uint32_t i = 1; i <= m_ExtraIDCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "extra ID: %dth ID value", static_cast<int>(i));
        m_ExtraIDs[i - 1] = static_cast<uint16_t>(Feature(name, 0xFFFF));
        if (length >= 0 && static_cast<size_t>(length) < sizeof line)
            length += std::snprintf(line + length, sizeof line - static_cast<size_t>(length), "_0x%X",
                                    m_ExtraIDs[i - 1]);
    }
    Post(line);
}
