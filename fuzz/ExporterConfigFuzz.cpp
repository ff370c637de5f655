// Any bytes as a kolt-exporter config file: no crash; what is accepted has
// stations with valid names and ports, named once each.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "ExporterOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    kolt::ExporterOptions options;
    const std::string error = kolt::ParseExporterOptions(
        {"--config", "fuzz.conf"}, options, [&](const std::string& path, std::string& out) {
            if (path != "fuzz.conf")
                return false;
            out = text;
            return true;
        });
    if (!error.empty())
        return 0;
    std::set<std::string> names;
    for (const auto& s : options.stations) {
        if (s.name.empty() || s.port < 1 || s.port > 65535 || !names.insert(s.name).second)
            std::abort();
        if (s.name.find_first_of(" \t\r\n=") != std::string::npos)
            std::abort();
    }
    return 0;
}
