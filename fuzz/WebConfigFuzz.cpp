// Any bytes as kolt-exporter's web configuration file: no crash; what is
// accepted has users with names and bcrypt hashes, and TLS with both files.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WebConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kolt::WebConfig web;
    if (!kolt::WebConfig::Parse(text, "/etc/kolt", web).empty())
        return 0;
    for (const auto& [name, hash] : web.users) {
        if (name.empty() || name.find(':') != std::string::npos || hash.rfind("$2", 0) != 0)
            std::abort();
    }
    if (web.certFile.empty() != web.keyFile.empty())
        std::abort();
    return 0;
}
