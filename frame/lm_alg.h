// The load module's own process: start-up and the signal exchange with the host.
#pragma once

#include "include/LmConfiguration.h"

class OLAlgorithm;

// The module's identity code; also the name of its main process.
inline constexpr char kLmIdentity[] = "4E3D2A61";

// The configuration record the loader reads (in a section of its own).
extern LmConfiguration lm_configuration;

// The main process the loader starts (OSE_LM_MAIN_NAME). Runs LmAlgInit; should
// that ever return, the process stops itself.
void lm_alg_main();

// Builds the algorithm object, exchanges signal 3 with the host, then serves
// signal 4 forever.
void LmAlgInit();

// Builds the device's algorithm object in the frame's pool; returns its
// OLAlgorithm view, or NULL when it could not be built.
OLAlgorithm* AlgoCreate();
