// Main-area byte counts that the customer partition schemes with a page
// check of their own accept (8192 is not among them), zero-ended, as the
// QMP engine's Style takes them.
#pragma once

#include <cstdint>

inline constexpr uint32_t kCustomerPageSizes[] = {512, 2048, 4096, 0};
