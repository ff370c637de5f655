#pragma once

#include <string>

namespace kolt {

// The OpenSSL that the HTTP server loads by name: our libssl.so and
// libcrypto.so (tls-shim/), from the folder the build and the package put
// beside the program. Loaded once and kept for the process's life.
class TlsLibraries {
public:
    // Loads them unless loaded already; the error, empty on success.
    static std::string Load();
};

}  // namespace kolt
