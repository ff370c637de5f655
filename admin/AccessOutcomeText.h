#pragma once

#include <string>

#include "access/AccessFault.h"

namespace kolt::admin {

// Where the access check failed and why, as the access-manager client left it.
struct AccessOutcome {
    std::string host;  // the access manager's, as given
    int port = 0;
    int action = 0;
    bool operatorVerified = false;  // the operator passed, the action was refused
    int code = 0;
    AccessFault fault;
};

// kolt-admin's words for a failed access check: one line, without the
// program's name.
std::string AccessOutcomeText(const AccessOutcome& outcome);

}  // namespace kolt::admin
