// What the job command prints: the table of operation by socket, the
// failure reports, and the scheme listing.
#pragma once

#include <string>

#include "platform/job/Job.h"

namespace progsim {

// The table, then the failure reports and any simulation problem, then the
// verdict line.
std::string FormatReport(const sim::job::JobResult& result);

// One line per failure report or failing operation of `op` (empty when it
// passed).
std::string FormatFailures(const sim::job::OperationResult& op);

// The registry's schemes in listing order, one "ID  name" line each.
std::string FormatSchemeList();

} // namespace progsim
