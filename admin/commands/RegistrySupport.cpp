/*
 * Holds what several registry verbs share: the report of names a backend had to pass over, and the
 * change of rights on the profiles key.
 */
#include "commands/RegistrySupport.h"

#include <string>

#ifdef _WIN32
#include "platform/Win32RegistryBackend.h"
#endif

#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/Cp1251.h"

namespace kolt::admin {

void ReportSkipped(IRegistryBackend& backend, std::ostream& err) {
    for (const auto& s : backend.TakeSkipped()) {
        // The key path is CP1251 and is converted, but the skipped name is printed as it is, for
        // it has no CP1251 form to convert from.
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

int LetUsersChange(Invocation& io, bool permit) {
    const std::string verb = permit ? "permit-users" : "revoke-users";
#ifdef _WIN32
    std::string error;
    auto* registry = dynamic_cast<Win32RegistryBackend*>(&io.registry);
    const std::string profiles =
        CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath);
    // An absent Windows backend is no error here: the test skips the call and control falls to the
    // refusal at the end.
    if (registry && !registry->LetUsersChange(profiles, permit, error)) {
        io.err << "kolt-admin: " << error << "\n";
        return 1;
    }
    if (registry)
        return 0;
#endif
    // Reached on other platforms and, on Windows, with a backend that is not the registry.
    io.err << "kolt-admin: registry " << verb << " is for the Windows registry\n";
    return 1;
}

}  // namespace kolt::admin
