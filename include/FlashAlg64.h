// The host-facing algorithm classes built on FlashAlg: the image-paging interface
// (program, verify and read with the host's image window), the 64-bit view
// with the sector groups, and FlashAlg64, from which a device algorithm
// derives.
//
// A FlashAlg64 object holds its AlgImagePaging part first, then its FlashAlg
// part, then its Alg64 part. The host holds the FlashAlg (OLAlgorithm) view;
// ImagePagingView gives the AlgImagePaging part of the same object.
#pragma once

#include <cstdint>

#include "include/FlashAlg.h"
#include "include/ImagePageInfo.h"

class AlgImagePaging : public AlgorithmTypes {
public:
    virtual ~AlgImagePaging() = default;
    virtual int Program(ImagePageInfo& info) = 0;
    virtual int Verify(ImagePageInfo& info) = 0;
    virtual int VerifySecProt() = 0;
    virtual int Read(ImagePageInfo& info) = 0;
    // Clears *out when given; true for ALG_SUPPORT_IMAGE_PAGING only.
    virtual bool IsSupported(ALG_SUPPORT_QUERY_E query, void** out);
};

class Alg64 {
public:
    Alg64(DEVSECTORGROUPS* groups, DEVPARMS_64* parms64);
    Alg64(const Alg64&) = delete;
    Alg64& operator=(const Alg64&) = delete;

    virtual DEVSECTORGROUPS* GetDevSectorGroups();
    virtual DEVPARMS_64* GetDevParms64();
    virtual ~Alg64() = default;

protected:
    DEVSECTORGROUPS* m_devsectorgroups_p;
    DEVPARMS_64* m_devparms64_p;
};

class FlashAlg64 : public AlgImagePaging, public FlashAlg, public Alg64 {
public:
    FlashAlg64(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, DEVSECTORGROUPS* groups, DEVPARMS_64* parms64,
               ALGO_TYPE_E type, PROG_API_TYPE_E api_type = PROG_API_FLASH);
    ~FlashAlg64() override = default;

    // Program, Verify and Read without arguments stay FlashAlg's defaults: a
    // host programs, verifies and reads through the image-paging view.
    using FlashAlg::Program;
    using FlashAlg::Read;
    using FlashAlg::Verify;

    // Image-paging view.
    int Program(ImagePageInfo&) override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int Verify(ImagePageInfo&) override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int VerifySecProt() override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int Read(ImagePageInfo&) override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    virtual int ReadSecProt() { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }

    // FlashAlg view.
    void PowerUp() override { RaiseUnsupported(__LINE__, kHeaderFile); }
    void PowerDown() override { RaiseUnsupported(__LINE__, kHeaderFile); }
    int IDCheck() override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int BlankCheck() override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int Erase() override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int Protect() override { RaiseUnsupported(__LINE__, kHeaderFile); return 2; }
    int Function1(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int Function2(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int Function3(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int Op1(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int Op2(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int Op3(void*, int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int EraseBlock(int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int ProgramBlock(int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }
    int ProtectBlock(int) override { RaiseUnsupported(__LINE__, kHeaderFile); return 0; }

private:
    static constexpr const char* kHeaderFile = "..\\include\\FlashAlg64.h";
};

// The AlgImagePaging part of the object whose FlashAlg view the host holds;
// NULL when the object has none (an algorithm not built on FlashAlg64).
inline AlgImagePaging* ImagePagingView(OLAlgorithm* alg)
{
    return dynamic_cast<AlgImagePaging*>(alg);
}
