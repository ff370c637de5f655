#include "commands/RegistrySupport.h"

#include <iostream>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/Win32RegistryBackend.h"
#endif

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/Cp1251.h"

namespace kolt::admin {

void ReportSkipped(IRegistryBackend& backend, std::ostream& err) {
    for (const auto& s : backend.TakeSkipped()) {
        err << "kolt-admin: skipped "
            << (s.kind == RegistrySkip::Kind::Subkey      ? "key "
                : s.kind == RegistrySkip::Kind::ValueName ? "value "
                                                          : "the text of value ")
            << (s.kind == RegistrySkip::Kind::Subkey
                    ? Cp1251ToUtf8(s.key) + "\\" + s.name
                    : "\"" + s.name + "\" of " + Cp1251ToUtf8(s.key))
            << ": its name or text has no CP1251 form\n";
    }
}

#ifdef _WIN32
void BinaryMode(std::ios& stream, FILE* file) {
    if (&stream == &std::cout || &stream == &std::cin) {
        if (&stream == &std::cout)
            std::cout.flush();
        _setmode(_fileno(file), _O_BINARY);
    }
}
#else
void BinaryMode(std::ios&, FILE*) {}
#endif

int LetUsersChange(Invocation& io, bool permit) {
    const std::string verb = permit ? "permit-users" : "revoke-users";
#ifdef _WIN32
    std::string error;
    auto* registry = dynamic_cast<Win32RegistryBackend*>(&io.registry);
    const std::string profiles =
        CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath);
    if (registry && !registry->LetUsersChange(profiles, permit, error)) {
        io.err << "kolt-admin: " << error << "\n";
        return 1;
    }
    if (registry)
        return 0;
#endif
    io.err << "kolt-admin: registry " << verb << " is for the Windows registry\n";
    return 1;
}

}  // namespace kolt::admin
