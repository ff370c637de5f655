/*
 * Copies connection profiles from the registry's 64-bit view into the registry that the tool works
 * on, and reports each one. Run accepts only the real Windows registry, opens a second backend on
 * the 64-bit view and hands both to Adopt. Adopt lets AdoptProfiles do the copying and turns its
 * report into messages, successes to out and failures to err.
 */
#include <string>

#ifdef _WIN32
#include "platform/Win32RegistryBackend.h"
#endif

#include "ProfileAdoption.h"
#include "commands/CommandList.h"
#include "commands/RegistrySupport.h"
#include "connections/CRegistryBroker.h"
#include "connections/ProfileStore.h"
#include "platform/Cp1251.h"

namespace kolt::admin {

namespace {

// The profiles of the 64-bit view carried over, each told; 1 when one could
// not be, or the view's list could not be read.
[[maybe_unused]] int Adopt(IRegistryBackend& from, IRegistryBackend& to, std::ostream& out,
                           std::ostream& err) {
    const std::string profiles =
        CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath);
    AdoptionReport report;
    std::string error;
    const bool adopted = AdoptProfiles(from, to, profiles, report, error);
    // Names the source passed over are told whether or not the adoption succeeded, since they may
    // explain a profile that looks incomplete.
    ReportSkipped(from, err);
    // The lists are printed before adopted is looked at: if two profiles were copied and a third
    // failed, the user sees all three outcomes and then the error. Names are held in CP1251 and
    // converted for the terminal.
    for (const auto& name : report.copied)
        out << "copied profile " << Cp1251ToUtf8(name) << "\n";
    for (const auto& name : report.kept)
        out << "left profile " << Cp1251ToUtf8(name) << ": it is already there\n";
    for (const auto& name : report.values)
        out << "copied value \"" << Cp1251ToUtf8(name) << "\" of " << Cp1251ToUtf8(profiles)
            << "\n";
    for (const auto& name : report.failed)
        err << "kolt-admin: profile " << Cp1251ToUtf8(name) << " was not copied\n";
    // Profiles that were left in place count as found, so this is said only when both lists are
    // empty and nothing went wrong.
    if (adopted && report.copied.empty() && report.kept.empty())
        out << "no profiles in the 64-bit view\n";
    if (!adopted) {
        err << "kolt-admin: " << error << "\n";
        return 1;
    }
    return 0;
}

int Run(Invocation& io) {
#ifdef _WIN32
    // The cast is the test for the real registry: another backend gives null and falls through to
    // the refusal below.
    if (dynamic_cast<Win32RegistryBackend*>(&io.registry)) {
        Win32RegistryBackend predecessor({}, Win32RegistryBackend::View::Bits64);
        return Adopt(predecessor, io.registry, io.out, io.err);
    }
#endif
    io.err << "kolt-admin: registry adopt-64bit-view is for the Windows registry\n";
    return 1;
}

}  // namespace

const Command& RegistryAdopt64BitViewCommand() {
    static const Command command{
        "registry adopt-64bit-view",
        "copy the profiles and caches that the 64-bit build kept in the registry's 64-bit view "
        "to where they are read now, each profile not there yet (Windows, as an administrator; "
        "the installer does it); the 64-bit copy stays",
        {},
        {},
        Run};
    return command;
}

}  // namespace kolt::admin
