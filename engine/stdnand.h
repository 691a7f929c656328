// StdNand: the device-independent NAND algorithm. One object drives all four
// sockets at once: it holds the device geometry and the settings read from
// special features, scans the devices for bad blocks, owns the bad-block
// scheme that decides where image data goes (BadBlockMgr) and the FPGA
// access object (NANDHardwareAPI), and runs the host's operations.
//
// The object lives in the frame's pool. The host holds its FlashAlg view
// and reaches program, verify and read through its AlgImagePaging view.
//
// Sockets: internal index i (0-3) is socket number 4 - i in host calls and
// messages; bit i of every socket mask is index i. Addresses in failure
// reports are page | block << 12.
//
// Errors are raised through the host's ExceptionThrow, which ends the
// operation and does not return; device failures are reported per socket
// (MisCompare) and returned as small result codes.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "engine/NANDAPI.h"
#include "frame/LM_Phapi.h"
#include "include/DevParms.h"
#include "include/FlashAlg64.h"
#include "include/HwReg.h"
#include "include/ImagePageInfo.h"
#include "include/StdNandParams.h"

class StdNand : public FlashAlg64 {
public:
    static constexpr int kSockets = 4;
    static constexpr int kMaxExtraIDs = 10;
    // Result codes of the host-facing operations.
    static constexpr int kResultOk = 0;
    static constexpr int kResultAborted = 1;
    static constexpr int kResultBlankFailed = 3;
    static constexpr int kResultProgramFailed = 6;
    static constexpr int kResultProtectFailed = 7;
    static constexpr int kResultEraseFailed = 10;
    static constexpr int kResultVerifyFailed = 11;
    static constexpr int kResultReadFailed = 12;

    // Constructor forms. Form 1 is obsolete (pins from the adapter only);
    // forms 2-4 take the older sector record; form 5 the sector groups.
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand, bool use8bit_mark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, uint32_t die_avail_start,
            uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_max,
            bool use8bit_mark);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, uint32_t die_avail_start,
            uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_max,
            bool use8bit_mark, NAND_OTP_Info* otp);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand, uint32_t die_avail_start,
            uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_max,
            bool use8bit_mark, NAND_OTP_Info* otp, NandDieInfo* dies);
    StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand, NAND_OTP_Info* otp,
            NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type, uint64_t die_avail_start,
            uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end, uint64_t dev_avail_max,
            bool use8bit_mark);
    ~StdNand() override;

    // Factories: place the object in the frame's pool and construct it there.
    // Null when the pool has no room or the records are refused (the
    // adapter checks); the refusal is raised through the frame.
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* nand,
                              bool use8bit_mark);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                              uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                              uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                              uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                              uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp,
                              NandDieInfo* dies);
    static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                              NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                              uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                              uint64_t die_img_end, uint64_t dev_avail_max, bool use8bit_mark);

    // ---- Host-facing operations (FlashAlg view) ----
    void Initialize() override;
    void PowerUp() override;
    void PowerDown() override;
    int IDCheck() override;
    int BlankCheck() override;
    int Erase() override;
    int Protect() override;
    uint32_t AlgoTypeGet() override;

    // ---- Host-facing operations (AlgImagePaging view) ----
    int Program(ImagePageInfo& window) override;
    int Verify(ImagePageInfo& window) override;
    int Read(ImagePageInfo& window) override;
    int VerifySecProt() override;
    int ReadSecProt() override;
    bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out) override;

    // ---- Failure reports and socket states ----
    // The single failure-report path: records the sockets' failure and asks
    // the host. Nonzero: the job goes on (always while sockets are switched
    // off for the current page).
    uint8_t MisCompare(DEV_OP_E op, uint8_t socket_mask, uint32_t address, uint16_t data);
    // Switches off the active sockets outside `mask` for the current page
    // and back on those inside it that this object switched off. Whether any
    // socket is left enabled.
    bool SetDutsState(uint32_t mask);
    void DisableAllDutsExcept(int keep, bool saved[kSockets]);
    void EnableDutsExcept(int keep, const bool saved[kSockets]);

    // ---- Device primitives ----
    void InitAPIParams(NAND_API_PARMS* parms);
    virtual bool IDCheckNoDieSwitch(const char* prefix);
    virtual int SetUpPrePowerUp();
    virtual int SetUpPostPowerUp();
    // Selects again the pre-program blocks deselected at the first program;
    // the scheme's pre-program block count.
    virtual int PreProgVeriBlocksFlagRestore();
    bool IDCheckLoop(int n);
    int ResetDevice();
    // The reset that opens a machine or stream pass: `fail_code` when it
    // fails, kResultAborted when an abort is pending whatever its outcome
    // (the abort wins), else 0.
    int ResetBeforePass(int fail_code);
    int ResetDie();
    int BusyWait(int polls, DEV_OP_E op, uint32_t address, bool report);
    // Command `cmd` and the address cycles of page `page` of each socket's
    // block; with waitAndResume a ready wait and `cmd` again follow.
    int BlkAddSet(uint8_t cmd, bool waitAndResume, uint32_t reportBlock, const uint32_t blocks[kSockets],
                  uint32_t page, uint32_t polls, bool rowOnly);
    // The same for one logical block, translated first.
    int BlkAddSet(uint8_t cmd, bool waitAndResume, uint32_t block, uint32_t page, uint32_t polls, bool rowOnly);
    virtual bool SwitchToDie(uint32_t die, const uint32_t dies[kSockets] = nullptr);
    // Physical blocks of `block` per socket (from the scheme inside its
    // range, else the given ones), their dies and die-relative blocks.
    virtual int BlockNumTranslate(uint32_t block, uint32_t phys[kSockets], uint32_t dieBlock[kSockets],
                                  uint32_t die[kSockets]);
    void SetChipECC(uint8_t socketMask);

    // ---- Bad-block scan ----
    int BadBlockMemUpdate(uint8_t* info);
    virtual int GetBBMarkPages(int block);
    virtual int GetRealBBMarkPage(int block, int k);
    uint16_t SpecialBBmarkCompare(const uint16_t* codes);
    void CheckImageBadBlkmark(uint32_t words, uint8_t** data, BadBlockMgr::DATA_MODE_E mode, uint32_t block,
                              uint32_t page, const uint16_t* codes);
    bool IsBlockBad(int socket, uint32_t block);
    void AddNewBadBlocksToTable(uint8_t* info);

    // ---- The data operations ----
    // The data path of program, verify and blank check.
    enum class DataPath { Cpu, StateMachine, Velocast };
    DataPath ChooseDataPath(const ImagePageInfo* window);
    // Socket mask of a page from its data mode and pointers: 0xF all
    // sockets, 0 skip the page, else the sockets that have data.
    uint32_t CheckDutlife(BadBlockMgr::DATA_MODE_E mode, uint8_t* const data[kSockets]);
    // The five address-cycle words of a page for the state machine: byte s
    // of each word is socket s's byte.
    void GenerateDevAddr(const uint32_t blocks[kSockets], uint32_t page, uint32_t out[5]);
    int CheckBlockFreePages(ImagePageInfo& window, uint32_t block);
    void GetDutsValue(uint16_t out[kSockets]);

    int Program_Std(ImagePageInfo& window);
    int ProgramBlock_Std(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets]);
    // The status of the page programmed by the CPU before `page`, reported
    // as failing at `page`: 0, or 6 when the host refuses the failure.
    int GetProgResult(uint32_t block, const uint32_t blocks[kSockets], uint32_t page);
    // The same for the page the state machine programmed.
    int SmProgResult(uint32_t block, uint32_t page);
    virtual int ProgStatusCheck();
    int PreProgVeriBlocks();

    int Verify_Std(ImagePageInfo& window);
    int VerifyBlock_Std(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets]);
    int PageVerifyGang(uint32_t block, uint32_t page, const uint8_t* data, uint32_t words);
    int PageVerifySet(uint32_t block, uint32_t page, uint8_t* const data[kSockets], uint32_t words);
    uint16_t ProcessVerifyBitFail(uint32_t block, uint32_t page, uint16_t status, int counts[kSockets]);

    int BlankCheck_Std();

    int EraseFullDevice();
    int EraseUsingBBM();
    int EraseBlock(uint32_t block, const uint32_t dieBlocks[kSockets], const uint32_t phys[kSockets]);

    // The FPGA state-machine and Velocast passes.
    int Program_SM(ImagePageInfo& window);
    int ProgramBlock_SM(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets]);
    int Verify_SM(ImagePageInfo& window);
    // The first `pages` pages of the block (the "Verify Level").
    int VerifyBlock_SM(ImagePageInfo& window, uint32_t block, const uint32_t blocks[kSockets], uint32_t pages);
    int BlankCheck_SM();
    int PV_VC(ImagePageInfo& window, DEV_OP_E op);
    // Positions the Velocast stream at `position` and gives the page-RAM
    // bookkeeping it starts with; always 1 (failures are raised).
    int VC_Seek(uint64_t position, uint64_t& fill, uint64_t& required, int& unused, uint64_t& read_address);
    // A one-page window over a host buffer of 0xDE bytes for a page the
    // scheme builds per socket, and its check and release.
    int CreatePseudoImagePageInfo(ImagePageInfo& pseudo, uint32_t block, uint32_t page);
    void DestroyPseudoImagePageInfo(ImagePageInfo& pseudo);

    // ---- The OTP area (the device family replaces these) ----
    virtual int BlankCheckOTP();
    virtual int ProgramOTP(ImagePageInfo& window);
    virtual int VerifyOTP(ImagePageInfo& window);
    virtual int ReadOTP(ImagePageInfo& window);

    // ---- Bad-block marking and filling (first program after power-up) ----
    void WriteNewBadBlocks();
    void FillBadBlock();
    void MarkBadBlock();

    // ---- Small routines ----
    static uint32_t DeviceAddrCompute(uint32_t block, uint32_t page) { return page | block << 12; }
    // A scheme's translation of a logical block that has no physical block
    // on a socket (outside every partition, or pushed past the device).
    static constexpr uint32_t kNoPhysicalBlock = 0xFFFFFFFFu;
    static uint32_t GetNum512bPages(uint32_t bytes) { return (bytes + 511) / 512; }
    int QueryExpOnChipECCState(int block);
    bool CheckDieExist(uint32_t die, const uint32_t dies[kSockets]);
    bool SkipPageAsFree(uint32_t block, uint32_t page);
    int CheckPageFree(const uint8_t* data, uint32_t block, uint32_t page, uint32_t words);
    // One page of bus words from one buffer to every socket.
    void PageProgramGang(const uint8_t* data, uint32_t words);
    // One page of bus words, socket s from data[s] (a null pointer writes
    // all ones, which programs nothing).
    void PageProgramSet(uint8_t* const data[kSockets], uint32_t words);

    // ---- Read access for tests and the device-family subclass ----
    BadBlockMgr* Scheme() const { return m_bb_mgr_p; }
    NANDHardwareAPI* HardwareApi() const { return m_NandAPI_p; }
    const uint8_t* PrimaryBadBlockInfo() const { return m_PrimaryBadBlockInfo_p; }
    const uint8_t* SecondaryBadBlockInfo() const { return m_SecondaryBadBlockInfo_p; }
    uint32_t DevBlocks() const { return m_DevBlocks; }

    // The adapter catalogue: the listed adapters (control pins through FPGA
    // register 4, per-socket chip enable) and the adapters named by the
    // constructor and power-up checks.
    static bool AdapterListed(uint32_t adapter_id);
    static constexpr uint32_t kAdapterK381 = 0x0381;
    static bool AdapterWithoutPin179(uint32_t adapter_id);

    // Module-wide: once set, the Velocast stream is not used for the rest of
    // the module's life.
    static bool bDisable_VC;
    // The free-page analysis bound: blocks below it are not analysed again.
    static uint32_t g_LastFreeCheckBlock;

protected:
    // ---- Helpers ----
    void Raise(unsigned code, unsigned line, const char* message);
    void RaiseF(unsigned code, unsigned line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Post(const char* text);
    void PostF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A special feature's value, or `fallback` when the host has none.
    uint32_t Feature(const char* name, uint32_t fallback);
    static void Spin(uint32_t turns);
    DEVPARMS& Parms() const { return *m_devparms_p; }
    uint32_t BytesPerWord() const { return m_DataWidth / 8u; }
    Reg16 CompareMaskReg() const { return Reg16(m_AuxValue); }
    void CompareSet(uint16_t value, uint16_t mask);
    void Command(uint8_t command) { m_NandAPI_p->CommandCycle(command); }
    // The chip-enable pin: low selects the devices; a pulse is high, then low.
    void CeLow();
    void CeHigh();
    void CePulse();
    // The column and row cycles of one page, each socket its own block;
    // rowOnly leaves the column cycles out.
    void AddressCycles(const uint32_t blocks[kSockets], uint32_t page, uint32_t column, bool rowOnly);
    // One data cycle in which socket s receives values[s].
    void DataWriteSet(const uint16_t values[kSockets]);
    // Bus word w of a page buffer (16-bit words are stored high byte first).
    uint16_t WordAt(const uint8_t* data, uint32_t w) const;
    uint32_t NumDies() const { return ((Parms().reserved4 >> 8) & 0xF) + 1; }
    // A host buffer or null, released with FreeHostBuffer.
    uint8_t* AllocHostBuffer(uint32_t bytes);
    void FreeHostBuffer(uint8_t*& p);
    void BuildDieTable();
    void InitErrorBitSettings();
    void InitFreePageSettings();
    void InitVelocastGating();
    void InitExtraIDs();
    int ScanBody(uint8_t* info, uint32_t byte_order);
    void ScanTable();
    void ScanPageCheck();
    int ScanDefault(uint8_t* info, uint32_t byte_order);
    // The command phase of a page read for the scheme-style scans.
    bool ScanLoadPage(const uint32_t blocks[kSockets], uint32_t block, uint32_t page);
    // Programs one page on one socket, the others switched off meanwhile:
    // 0 written, 1 aborted by the host, 2 address phase failed.
    int PageProgramDut(int socket, uint32_t block, const uint32_t blocks[kSockets], uint32_t page,
                       const uint8_t* data, uint32_t words);

    // A host buffer owned for one call: returned on every way out, also when
    // an error is raised while it is held.
    class HostBuffer {
    public:
        // No memory is asked for 0 bytes.
        HostBuffer(StdNand& owner, uint32_t bytes)
            : m_owner(owner), m_p(bytes ? owner.AllocHostBuffer(bytes) : nullptr)
        {
        }
        ~HostBuffer() { m_owner.FreeHostBuffer(m_p); }
        HostBuffer(const HostBuffer&) = delete;
        HostBuffer& operator=(const HostBuffer&) = delete;
        uint8_t* get() const { return m_p; }
        explicit operator bool() const { return m_p != nullptr; }

    private:
        StdNand& m_owner;
        uint8_t* m_p;
    };

    // ---- Members ----
    BadBlockMgr* m_bb_mgr_p = nullptr;
    NANDHardwareAPI* m_NandAPI_p = nullptr;
    uint32_t m_AleStyle = 0;
    uint32_t m_DevBlocks = 0;
    uint32_t m_ImgBlocks = 0;
    uint32_t m_BlkBadMax = 0;
    uint64_t m_die_avail_start = 0;
    uint64_t m_die_img_start = 0;
    uint64_t m_dev_avail_max = 0;
    uint64_t m_die_avail_end = 0;
    uint64_t m_die_img_end = 0;
    uint32_t m_SectorIdxOffset = 0;
    uint64_t m_VCStreamPos = ~uint64_t{0};
    NAND_OTP_Info* m_OTPInfo_p = nullptr;
    uint32_t m_PagesPerBlock = 0;
    uint32_t m_MainWords = 0;
    uint32_t m_SpareWords = 0;
    uint32_t m_PageWords = 0;
    uint32_t m_PageBytes = 0;
    uint32_t m_read_timeout = 0;
    uint32_t m_reset_timeout = 0;
    uint32_t m_FpgaWaitStates = 0;
    uint32_t m_ErrBitsPerPage = 0;
    uint32_t m_ErrBitsPerPageSF = 0;
    uint32_t m_pdwErrorBitsAllowLeftInBlock[kSockets] = {};
    uint32_t m_ErrBitsPerChip = 0x0FFFFFFF;
    int32_t m_pErrorBitsAllowLeftPerChip[kSockets] = {};
    uint32_t m_BitErrStats[kSockets][kSockets] = {}; // [socket][errors - 1]
    PIN_NAME_E m_pinCE{}, m_pinWE{}, m_pinOE{}, m_pinALE{}, m_pinCLE{}, m_pinSE{};
    const char* m_BBMParamName = nullptr;
    uint16_t m_BBMarkCompMask = 0;
    uint16_t m_ReadyBitMask = 0x40;
    uint8_t m_DataWidth = 8;
    uint32_t m_BadBlkmarkOffset = 0;
    uint16_t m_BBMarkMask = 0;
    uint8_t m_VerifyLevel = 1;
    bool m_bUse8BitBadBlockMarking = false;
    bool m_bAdapterListed = false;
    bool m_bCheckBBMarkInDataFile = true;
    bool m_bBBMInitialized = false;
    bool m_bVerifyAfterProg = false;
    bool m_bPreResetBeforeProgram = false;
    bool m_bPreResetBeforeRead = false;
    bool m_bForceOTPBlankCheck = false;
    bool m_bReadSincePowerUp = false;
    bool m_bStdProgramDone = false;
    uint8_t* m_PrimaryBadBlockInfo_p = nullptr;
    uint8_t* m_SecondaryBadBlockInfo_p = nullptr;
    Reg16 m_FpgaRegs[kSockets];
    int m_BlocksToMarkBadRet = 2;
    int* m_NewBadBlkCount_p = nullptr;
    unsigned long** m_NewBadBlkList_p = nullptr;
    uint8_t* m_BBMarkPageBuf_p = nullptr;
    int m_NumNewBadBlkPages = 0;
    uint8_t* m_InitialBadBlockInfo_p = nullptr;
    uint32_t m_DisabledDutMask = 0;
    NandDieInfo* m_DieInfo_p = nullptr;
    uint8_t m_FirstOpFlags = 0xFF;
    uint32_t m_BBHandlingType = 0;
    bool m_bFill00InitialBB = false;
    uint8_t* m_pPageFreeStatus = nullptr;
    uint16_t* m_pBlockLastFreeSpaceBgnPage = nullptr;
    bool m_bSkipFreePages = false;
    bool m_bSkipLastFreeSpace = false;
    uint32_t m_uSdelayBusyPoll = 0;
    uint32_t m_BBMarkStyle = 0;
    uint32_t m_BadBlockDetection = 0;
    uint8_t* m_pPreProgFlags = nullptr;
    uint32_t m_PreProgFlagCount = 0; // entries of m_pPreProgFlags
    uint8_t m_ChipEccState = 0xF0;
    bool m_bHardwareECC = false;
    bool m_bCloseSafetyIDCheck = false;
    uint32_t m_ExtraIDCount = 0;
    uint16_t m_ExtraIDs[kMaxExtraIDs] = {};
    // The one-die table the engine builds when the device record has none.
    NandDieInfo m_OwnDieInfo{};
    // Set while a read walks its blocks: a socket on which a logical block
    // has no physical block (kNoPhysicalBlock) is left out of that block
    // instead of refused.
    bool m_bNoBlockLeftOut = false;
    // Initialize ran to its end: power-up needs everything it sets up.
    bool m_bInitialized = false;

    // Places an object of class T in the frame's pool and constructs it
    // there; null when the records are refused (the refusal is raised
    // through the frame first) or the pool has no room.
    template <class T, class... Args>
    static T* CreateInPool(const char* refusal, Args... args)
    {
        if (refusal) {
            ReportRefusal(refusal);
            return nullptr;
        }
        void* place = LM_Phapi::AlignedBufGet(sizeof(T));
        if (!place)
            return nullptr;
        return ::new (place) T(args...);
    }
    // The adapter checks of the constructors; the refusal text, or null.
    static const char* CtorRefusal(const DEVPARMS* parms, const StdNandParamsPins* nand, bool obsolete_form);
    static const char* CtorRefusal(const DEVPARMS* parms, const StdNandParams* nand);
    static void ReportRefusal(const char* text);

    // Every physical block bad on some socket at power-up, die by die, with
    // its die-relative blocks: f(block, dieBlocks).
    template <class F>
    void ForEachInitialBadBlock(F f)
    {
        for (uint32_t d = 0; d < NumDies(); ++d) {
            SwitchToDie(d);
            for (uint32_t b = m_DieInfo_p[d].first_block; b <= m_DieInfo_p[d].last_block && b < m_DevBlocks; ++b) {
                if (!m_PrimaryBadBlockInfo_p[b])
                    continue;
                uint32_t die_block[kSockets], die[kSockets];
                BlockNumTranslate(b, nullptr, die_block, die);
                f(b, die_block);
            }
        }
    }
    // The FPGA's page geometry (accelerated FPGAs) and the control pins.
    void SetUpHardware();

    // The block loop every data pass shares: logical blocks from `first` up
    // to, not including, `end`; per block the abort poll and the host's
    // selection in the pass's order, an optional hint that may skip the
    // block or narrow its sockets, the translation, the on-chip ECC state,
    // then `step(block, dieBlocks, phys)` on each die that holds the block.
    // A nonzero step result ends the loop as `fail_code`; an abort as 1.
    struct BlockLoopSpec {
        uint32_t first = 0;
        uint32_t end = 0;
        enum Order { AbortFirst, SelectionFirst, AbortOnly } order = AbortFirst;
        int list = 1;          // the host's sector list asked
        uint32_t sel_offset = 0;
        bool chip_ecc = true;  // set the on-chip ECC state of the block
        int fail_code = 0;
    };
    static constexpr int kHintGoOn = 0, kHintSkip = 1, kHintRestore = 2;
    template <class Hint, class Step>
    int BlockLoop(const BlockLoopSpec& spec, Hint hint, Step step)
    {
        int result = 0;
        for (uint32_t block = spec.first; block < spec.end && result == 0; ++block) {
            const uint32_t sector = block + spec.sel_offset;
            if (spec.order == BlockLoopSpec::SelectionFirst && !m_flashapi_p->SectorSelGet(spec.list, sector))
                continue;
            if (m_flashapi_p->SysEvtChk()) {
                result = kResultAborted;
                break;
            }
            if (spec.order == BlockLoopSpec::AbortFirst && !m_flashapi_p->SectorSelGet(spec.list, sector))
                continue;
            const int h = hint(block);
            if (h == kHintSkip)
                continue;
            uint32_t phys[kSockets], die_block[kSockets], die[kSockets];
            BlockNumTranslate(block, phys, die_block, die);
            if (spec.chip_ecc)
                SetChipECC(static_cast<uint8_t>(QueryExpOnChipECCState(static_cast<int>(block))));
            for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
                if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                    continue;
                if (step(block, static_cast<const uint32_t*>(die_block), static_cast<const uint32_t*>(phys)))
                    result = spec.fail_code;
            }
            if (h == kHintRestore)
                SetDutsState(0xFF);
        }
        return result;
    }
    static int NoHint(uint32_t) { return kHintGoOn; }
    // The block hint of program and verify: sockets in the job on which the
    // block has no physical block (0xFFFFFFFF) are switched off for the
    // block when the scheme hands them no page data (it leaves the block
    // unwritten there); otherwise the translation refuses the block.
    int UnwrittenSocketsHint(ImagePageInfo& window, uint32_t block);
    // The block hint of the erase by logical blocks: sockets in the job on
    // which the block has no physical block have nothing to erase for it and
    // are switched off for the block (all of them: the block is skipped).
    int UnmappedSocketsHint(uint32_t block);
    // The smaller of first + count and `bound`, without wrapping.
    static uint32_t RangeEnd(const ImagePageInfo& window, uint32_t bound);
    // The sockets in the job on which logical `block` has no physical block
    // (none past the scheme's range).
    uint32_t SocketsWithoutBlock(uint32_t block);
    // Switches `none` off for the block: kHintRestore, or kHintSkip (sockets
    // restored) when no socket is left.
    int SwitchOffForBlock(uint32_t none);
    // Whether the host's current operation reads back (verify bound).
    bool ReadBackOperation();
    // The page's words, mode and data pointers from the scheme, and the
    // socket mask narrowed for it; false when the page is left out.
    struct PageData {
        uint32_t words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        uint8_t* data[kSockets] = {};
        bool narrowed = false;
    };
    bool PageDataFor(ImagePageInfo& window, uint32_t block, uint32_t page, PageData& pd);
    // Narrows the sockets to the page's; false (sockets restored) when none is left.
    bool NarrowSockets(PageData& pd);
    void RestoreSockets(PageData& pd);
    // The blank-check hint: sockets on which the block has no physical
    // block are left out of it; when the scheme asks for it, the sockets to
    // check in a block also come from its page 0 over a window of the
    // engine's own (a hint result of the block loop).
    class BlankCheckHint {
    public:
        explicit BlankCheckHint(StdNand& engine);
        int operator()(uint32_t block);

    private:
        StdNand& m_engine;
        bool m_hinted;
        HostBuffer m_buffer;
        ImagePageInfo m_window{};
    };
    // The devices' status after a CPU-driven program: the sockets that are
    // not ready, write-protected or failed.
    uint16_t CpuProgramStatus();
    // A program failure of `failing` sockets reported at `page`: 0, or 6
    // when the host refuses it.
    int ReportProgramFailure(uint32_t block, uint32_t page, uint16_t failing);
    // A page's failure reported with the compare-value register as data:
    // 0, or `fail_code` when the host refuses it.
    int ReportPageFailure(DEV_OP_E op, uint32_t block, uint32_t page, uint16_t failing, int fail_code);
    bool LoadMachinePage(const uint32_t blocks[kSockets], uint32_t page, const PageData& pd, bool buffer_b);
    // A program step's page: false when it is skipped as free or left out;
    // else its data, after the image's mark check.
    bool ProgramPageData(ImagePageInfo& window, uint32_t block, uint32_t page, PageData& pd);
    // The image's bad-block mark check of a program step, on the block's
    // mark pages (until a CPU pass has programmed the image once).
    void CheckPageBBMarks(uint32_t block, uint32_t page, PageData& pd);
    // The bit-error limits of a state-machine or Velocast verify block: the
    // page limit and every socket's block budget.
    void SetVerifyBudgets(uint32_t block);
    // The result of the state machine's compare of `page`, evaluated
    // against the bit-error limits and reported; 11 when the host refuses.
    // `at` is the page the pass is at (named in the debug line).
    int SmVerifyResult(uint32_t block, uint32_t page, uint32_t at);

    // Held by the state-machine and Velocast passes: when an error raised
    // inside the pass unwinds it, the bus goes back to the CPU (after a
    // running page), so that the host's next operation reaches the devices.
    class MachinePassGuard {
    public:
        explicit MachinePassGuard(NANDHardwareAPI& hw) : m_hw(hw), m_unwinding(std::uncaught_exceptions()) {}
        ~MachinePassGuard()
        {
            if (std::uncaught_exceptions() > m_unwinding)
                m_hw.SM_Abandon();
        }
        MachinePassGuard(const MachinePassGuard&) = delete;
        MachinePassGuard& operator=(const MachinePassGuard&) = delete;

    private:
        NANDHardwareAPI& m_hw;
        int m_unwinding;
    };

    // The Velocast pass: its settings, its page-RAM bookkeeping, one block.
    struct VcPass {
        DEV_OP_E op = PROGRAM;
        int fail_code = 0;
        const char* name = "";
        uint64_t window_offset = 0; // image byte offset of the window's first byte
        bool full_stream = false;
        uint32_t excluded = 0;      // words of a page the compare leaves out
        bool refused = false;       // a failure refused in full-stream mode
        int stop = 0;               // a failure refused otherwise: the pass's result
        int step_result = 0;
    };
    struct VcStream;
    int VcBlock(ImagePageInfo& window, VcPass& pass, VcStream& stream, uint32_t block, const uint32_t blocks[kSockets]);
    void VcCollect(VcPass& pass, uint32_t block, uint32_t page, bool last);
    void VcReport(VcPass& pass, uint32_t block, uint32_t page, uint16_t failing, bool last);
    // The page's read set-up (page read into the devices' data registers):
    // false when a command phase failed.
    bool LoadPageForRead(uint32_t block, const uint32_t blocks[kSockets], uint32_t page, bool second_confirm);
    // The status compare of a program or erase: ready, not protected, passed.
    void LoadStatusCompare();
    // Polls the status compare loaded for READ STATUS until every socket
    // matches or `polls` reads ran out; the sockets still differing.
    uint16_t PollStatus(uint32_t polls);
    // Compare of one page against a buffer on every socket (bytes or
    // 16-bit words, high byte first).
    uint16_t CompareWords(const uint8_t* data, uint32_t words);
    // A host sector's start address and size (in bus words) from the
    // device's sector records; false when no record holds it.
    bool SectorExtent(uint32_t sector, uint64_t* start, uint64_t* size);
    // Where an OTP sector lands in the window, checked against its end.
    uint8_t* OtpSectorData(ImagePageInfo& window, const NandOtpSector& otp, uint32_t* words);
    bool SectorInWindow(const ImagePageInfo& window, uint32_t sector) const
    {
        return sector >= window.first_blk && uint64_t{sector} < uint64_t{window.first_blk} + window.num_blks;
    }

    // The OTP passes: which sectors each takes, and the data steps they share.
    enum class OtpPass { Read, ReadAll, Verify, Program, Blank };
    bool OtpSectorTaken(OtpPass pass, const ImagePageInfo* window, uint32_t sector);
    // The sector's data in the window (not for the blank check) and its words.
    uint8_t* OtpSectorWords(OtpPass pass, ImagePageInfo* window, const NandOtpSector& otp, uint32_t* words);
    // Reads `words` bus words from the single-socket window into p.
    void ReadWordsInto(uint8_t* p, uint32_t words);
    // Compares the words read on every socket with `expected` (null: all
    // ones), one report per differing word; fail_code when one is refused.
    int CompareWordsReported(const uint8_t* expected, uint32_t words, uint32_t address, DEV_OP_E op, int fail_code);
    // The engine's own OTP passes, through the record's OTP commands.
    int DefaultOtpPass(OtpPass pass, ImagePageInfo* window);

private:
    void CtorWithRecords(DEVPARMS* parms, StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies,
                         uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                         uint64_t die_img_end, uint64_t dev_avail_max, bool use8bit_mark);
    void CtorCommon(StdNandParamsPins* nand, bool use8bit_mark);
    void CtorInit();
};
