// Any bytes as a custor-sim config: no crash; a refusal names its line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "CustorConfig.h"
#include "platform/Cp1251.h"

// Parses the same input twice, first without a converter and then with Utf8ToCp1251, and aborts
// when either result breaks a check below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int encoded = 0; encoded < 2; ++encoded) {
        custor::CustorConfig config;
        std::string error;
        const bool ok = encoded
                            ? custor::CustorConfig::Parse(text, config, error, kolt::Utf8ToCp1251)
                            : custor::CustorConfig::Parse(text, config, error);
        // rfind from position 0 tests only the prefix, so a refusal with an empty error aborts
        // too.
        if (!ok && error.rfind("line ", 0) != 0)
            std::abort();
        if (ok && config.refuseCode == 0)
            std::abort();
    }
    return 0;
}
