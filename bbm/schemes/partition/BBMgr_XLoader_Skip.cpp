// "X-Loader Skip" (unique ID 114): the generic partition scheme under a
// class, ID and name of its own; it adds nothing and prints no trace of its
// own.
#include "bbm/schemes/partition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    BBMgr_XLoader_Skip(BB_SCHEME_CTOR_PARAMS) : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS) {}
    ~BBMgr_XLoader_Skip() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_XLoader_Skip>(params); }
};

BB_SCHEME_REGISTER("X-Loader Skip", 114, "..\\BBMgr_X-Loader_Skip", BBMgr_XLoader_Skip::Construct);
