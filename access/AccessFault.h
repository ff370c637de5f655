#pragma once

#include <string>

namespace kolt {

// What went wrong on the client's side of the access manager, beside the code
// ACCESS_ERR_CONNECT. A refusal of the server's own is its code alone.
struct AccessFault {
    enum class Kind {
        None,
        Unreachable,     // connecting or a call to the server raised an exception
        BadHost,         // the host would change what the reference string addresses
        NotAController,  // the object at the address is no IActionController
        Closed,          // a call after the connection was closed
        DestroyFailed,   // ending the ORB raised an exception
    };
    Kind kind = Kind::None;
    // Unreachable and DestroyFailed: the ORB's text for the exception; empty
    // for an exception of no CORBA kind.
    std::string exception;

    bool operator==(const AccessFault&) const = default;
};

}  // namespace kolt
