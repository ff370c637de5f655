#include "AdminCommands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/Win32RegistryBackend.h"
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "AccessOutcomeText.h"
#include "KoltVersion.h"
#include "OverviewCommand.h"
#include "ProfileAdoption.h"
#include "RegeditFile.h"
#include "RegistryText.h"
#include "access/CAccessClient.h"
#include "access/CCryptographer.h"
#include "connections/CConnectionManager.h"
#include "connections/CRegistryBroker.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "journal/JournalStore.h"
#include "link/LinkProtocol.h"
#include "model/JournalFormat.h"
#include "platform/Cp1251.h"
#include "platform/IRegistryBackend.h"
#include "platform/PrivateFile.h"
#include "platform/SystemText.h"
#include "platform/TextCodec.h"
#include "platform/VolumeSerial.h"

namespace kolt::admin {

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  kolt-admin registry export [--format text|reg] [KEY]\n"
    "                                     print a subtree (the profiles' on Windows, else the\n"
    "                                     store) as text, or as a registry editor file (reg,\n"
    "                                     the default on Windows)\n"
    "  kolt-admin registry import FILE    read either back (- for standard input); also the\n"
    "                                     registry editor's REGEDIT4 files\n"
    "  kolt-admin registry delete KEY     delete a key with everything under it\n"
    "  kolt-admin registry permit-users   let the local Users group change the connection\n"
    "                                     profiles (Windows, as an administrator; the installer\n"
    "                                     offers the same)\n"
    "  kolt-admin registry revoke-users   take that back: only administrators change them\n"
    "  kolt-admin registry adopt-64bit-view\n"
    "                                     copy the profiles and caches that the 64-bit build\n"
    "                                     kept in the registry's 64-bit view to where they are\n"
    "                                     read now, each profile not there yet (Windows, as an\n"
    "                                     administrator; the installer does it); the 64-bit\n"
    "                                     copy stays\n"
    "  kolt-admin digest PASSWORD         print the password's 20-byte digest in hex\n"
    "  kolt-admin access check --host H --port P --operator NAME (--password PW | --digest HEX)\n"
    "                         [--action 18] [--show-password]\n"
    "                                     verify an operator at the access manager and ask it\n"
    "                                     for the station of an action\n"
    "  kolt-admin cache write --operator NAME [--cache 12]\n"
    "                                     store the operator's password digest for this machine\n"
    "                                     (the password is asked for without echo, or read from\n"
    "                                     standard input when that is no terminal)\n"
    "  kolt-admin cache show --operator NAME [--cache 12]\n"
    "                                     describe a cache entry (never the digest)\n"
    "  kolt-admin cache delete --operator NAME [--cache 12]\n"
    "                                     remove a cache entry\n"
    "  kolt-admin journal export [--since TIME] [--module N] [--format csv|jsonl]\n"
    "                                     print the event journal, oldest first; TIME is\n"
    "                                     YYYY-MM-DD[THH:MM[:SS]], local, or UTC with a final Z\n"
    "  kolt-admin journal overview [--module N] [--hours 1|24|168] [--station NAME]\n"
    "                         [--until TIME] --output FILE\n"
    "                                     draw the streams' map by time, up to now or TIME:\n"
    "                                     the last hour in minutes, 24 hours in quarter-hours\n"
    "                                     (the default) or 7 days in hours; PNG or PDF by the\n"
    "                                     file's extension\n"
    "  kolt-admin --version               print the version\n"
    "The store is the file of KOLT_REGISTRY, else ~/.local/share/kolt-linewise/registry.sqlite;\n"
    "the journal that of KOLT_JOURNAL, else journal.sqlite beside the store.\n";

int Usage(std::ostream& err, const std::string& why) {
    err << "kolt-admin: " << why << "\n" << kUsage;
    return 2;
}

// The names the store passed over, which no text holds.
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
// Both formats are read and written byte for byte: UTF-16 text must not pass
// through the line-end translation of Windows' text mode.
constexpr bool kRegeditByDefault = true;
void BinaryMode(std::ios& stream, FILE* file) {
    if (&stream == &std::cout || &stream == &std::cin) {
        if (&stream == &std::cout)
            std::cout.flush();
        _setmode(_fileno(file), _O_BINARY);
    }
}
#else
constexpr bool kRegeditByDefault = false;
void BinaryMode(std::ios&, FILE*) {}
#endif

// The key that export gives without one: on Windows the profiles' subtree
// (the whole of HKEY_LOCAL_MACHINE is not ours to walk), else the store.
std::string DefaultExportKey() {
#ifdef _WIN32
    return ProfilesKeyPath;
#else
    return {};
#endif
}

// The profiles of the 64-bit view carried over, each told; 1 when one could
// not be, or the view's list could not be read.
[[maybe_unused]] int Adopt(IRegistryBackend& from, IRegistryBackend& to, std::ostream& out,
                           std::ostream& err) {
    const std::string profiles =
        CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath);
    AdoptionReport report;
    std::string error;
    const bool adopted = AdoptProfiles(from, to, profiles, report, error);
    ReportSkipped(from, err);
    for (const auto& name : report.copied)
        out << "copied profile " << Cp1251ToUtf8(name) << "\n";
    for (const auto& name : report.kept)
        out << "left profile " << Cp1251ToUtf8(name) << ": it is already there\n";
    for (const auto& name : report.values)
        out << "copied value \"" << Cp1251ToUtf8(name) << "\" of " << Cp1251ToUtf8(profiles)
            << "\n";
    for (const auto& name : report.failed)
        err << "kolt-admin: profile " << Cp1251ToUtf8(name) << " was not copied\n";
    if (adopted && report.copied.empty() && report.kept.empty())
        out << "no profiles in the 64-bit view\n";
    if (!adopted) {
        err << "kolt-admin: " << error << "\n";
        return 1;
    }
    return 0;
}

int Registry(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             IRegistryBackend& backend) {
    if (args.size() < 2)
        return Usage(err, "registry needs export, import or delete");
    const std::string& verb = args[1];
    std::string error;
    if (verb == "export") {
        bool regedit = kRegeditByDefault;
        std::vector<std::string> keys;
        for (size_t i = 2; i < args.size(); ++i) {
            if (args[i] != "--format") {
                keys.push_back(args[i]);
            } else if (i + 1 < args.size() && (args[i + 1] == "text" || args[i + 1] == "reg")) {
                regedit = args[++i] == "reg";
            } else {
                return Usage(err, "--format is text or reg");
            }
        }
        if (keys.size() > 1)
            return Usage(err, "export takes at most one KEY");
        std::string key, text;
        if (!KeyArgument(keys.empty() ? DefaultExportKey() : keys[0], key, error))
            return Usage(err, error);
        const bool exported = regedit ? ExportRegedit(backend, key, text, error)
                                      : ExportText(backend, key, text, error);
        ReportSkipped(backend, err);
        if (!exported) {
            err << "kolt-admin: " << error << "\n";
            return 1;
        }
        BinaryMode(out, stdout);
        out << text;
        return 0;
    }
    if (verb == "import") {
        if (args.size() != 3)
            return Usage(err, "import takes one FILE");
        std::string text;
        if (args[2] == "-") {
            BinaryMode(std::cin, stdin);
            text.assign(std::istreambuf_iterator<char>(std::cin), {});
        } else {
            std::ifstream in(PathOf(args[2]), std::ios::binary);
            if (!in) {
                err << "kolt-admin: cannot read " << args[2] << "\n";
                return 1;
            }
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (!(IsRegeditFile(text) ? ImportRegedit(backend, text, error)
                                  : ImportText(backend, text, error))) {
            err << "kolt-admin: " << args[2] << ": " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (verb == "delete") {
        if (args.size() != 3)
            return Usage(err, "delete takes one KEY");
        std::string key;
        if (!KeyArgument(args[2], key, error))
            return Usage(err, error);
        if (key.find('\\') == std::string::npos)
            return Usage(err, "the root key cannot be deleted");
        if (!backend.KeyExists(key)) {
            err << "kolt-admin: no such key: " << args[2] << "\n";
            return 1;
        }
        if (!backend.DeleteTree(key)) {
            err << "kolt-admin: cannot delete " << args[2] << "\n";
            return 1;
        }
        return 0;
    }
    if (verb == "permit-users" || verb == "revoke-users") {
        if (args.size() != 2)
            return Usage(err, verb + " takes nothing more");
#ifdef _WIN32
        auto* registry = dynamic_cast<Win32RegistryBackend*>(&backend);
        const std::string profiles =
            CRegistryBroker::FullPath(RegistryRoot::LocalMachine, ProfilesKeyPath);
        if (registry && !registry->LetUsersChange(profiles, verb == "permit-users", error)) {
            err << "kolt-admin: " << error << "\n";
            return 1;
        }
        if (registry)
            return 0;
#endif
        err << "kolt-admin: registry " << verb << " is for the Windows registry\n";
        return 1;
    }
    if (verb == "adopt-64bit-view") {
        if (args.size() != 2)
            return Usage(err, verb + " takes nothing more");
#ifdef _WIN32
        if (dynamic_cast<Win32RegistryBackend*>(&backend)) {
            Win32RegistryBackend predecessor({}, Win32RegistryBackend::View::Bits64);
            return Adopt(predecessor, backend, out, err);
        }
#endif
        err << "kolt-admin: registry " << verb << " is for the Windows registry\n";
        return 1;
    }
    return Usage(err, "unknown registry command '" + verb + "'");
}

// The password as the operator types it (UTF-8 here), hashed as CP1251 bytes.
bool PasswordDigestOf(const std::string& typed, PasswordDigest& out) {
    std::string bytes;
    if (!Utf8ToCp1251(typed, bytes))
        return false;
    ComputePasswordDigest(bytes, out);
    return true;
}

int Digest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2)
        return Usage(err, "digest takes one PASSWORD");
    PasswordDigest digest;
    if (!PasswordDigestOf(args[1], digest))
        return Usage(err, "the password has characters outside CP1251");
    out << digest.ToHex() << "\n";
    return 0;
}

bool ToNumber(const std::string& text, long lo, long hi, long& out) {
    return TextCodec::ParseNumber(text, lo, hi, out);
}

int Access(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2 || args[1] != "check")
        return Usage(err, "access needs check");
    std::string host, operatorName, password, digestHex;
    long port = -1, action = kMonitorStationAction;
    bool havePassword = false, haveDigest = false, showPassword = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--show-password") {
            showPassword = true;
        } else if (!hasValue) {
            return Usage(err, "'" + a + "' needs a value or is unknown");
        } else if (a == "--host") {
            host = args[++i];
        } else if (a == "--port") {
            if (!ToNumber(args[++i], 0, 65535, port))
                return Usage(err, "--port needs 0..65535");
        } else if (a == "--operator") {
            operatorName = args[++i];
        } else if (a == "--password") {
            password = args[++i];
            havePassword = true;
        } else if (a == "--digest") {
            digestHex = args[++i];
            haveDigest = true;
        } else if (a == "--action") {
            if (!ToNumber(args[++i], 0, 255, action))
                return Usage(err, "--action needs 0..255");
        } else {
            return Usage(err, "unknown option '" + a + "'");
        }
    }
    if (host.empty() || port < 0 || operatorName.empty()) {
        return Usage(err, "access check needs --host, --port and --operator");
    }
    if (havePassword == haveDigest)
        return Usage(err, "give either --password or --digest");
    PasswordDigest digest;
    if (haveDigest && !PasswordDigest::FromHex(digestHex, digest)) {
        return Usage(err, "--digest needs 40 hex digits");
    }
    if (havePassword && !PasswordDigestOf(password, digest)) {
        return Usage(err, "the password has characters outside CP1251");
    }
    std::string name;
    if (!Utf8ToCp1251(operatorName, name))
        return Usage(err, "the operator name has characters outside CP1251");

    CAccessClient client;
    std::string stationHost, stationPassword;
    int stationPort = 0;
    if (!client.Authenticate(host, static_cast<uint32_t>(port), name, digest) ||
        !client.GetStationData(static_cast<int>(action), stationHost, stationPort,
                               stationPassword)) {
        err << "kolt-admin: "
            << AccessOutcomeText({host, static_cast<int>(port), static_cast<int>(action),
                                  client.OperatorVerified(), client.GetErrorCode(),
                                  client.GetFault()})
            << "\n";
        return 1;
    }
    // The server's text is shown escaped; the mask tells nothing of its length.
    out << "station host: " << stationHost << "\nstation port: " << stationPort
        << "\nstation password: "
        << (showPassword ? ShowQuoted(stationPassword) : "******** (--show-password prints it)")
        << "\n";
    return 0;
}

// A password from the terminal without echo, or a line of in.
bool ReadPassword(std::istream& in, std::ostream& err, std::string& password) {
#ifndef _WIN32
    const bool terminal = &in == &std::cin && isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        err << "password: " << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(in, password));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n";
    }
#else
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool terminal = &in == &std::cin && GetConsoleMode(console, &mode);
    if (terminal) {
        err << "password: " << std::flush;
        SetConsoleMode(console, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    const bool read = static_cast<bool>(std::getline(in, password));
    if (terminal) {
        SetConsoleMode(console, mode);
        err << "\n";
    }
#endif
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return read;
}

int Cache(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          std::istream& in, IRegistryBackend& backend) {
    if (args.size() < 2 || (args[1] != "write" && args[1] != "show" && args[1] != "delete"))
        return Usage(err, "cache needs write, show or delete");
    std::string operatorName;
    long cacheNumber = kMonitorCacheNumber;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size())
            return Usage(err, "'" + a + "' needs a value or is unknown");
        if (a == "--operator") {
            operatorName = args[++i];
        } else if (a == "--cache") {
            if (!ToNumber(args[++i], 0, 2147483647L, cacheNumber))
                return Usage(err, "--cache needs a number");
        } else {
            return Usage(err, "unknown option '" + a + "'");
        }
    }
    std::string name;
    if (operatorName.empty())
        return Usage(err, "cache " + args[1] + " needs --operator");
    if (!Utf8ToCp1251(operatorName, name))
        return Usage(err, "the operator name has characters outside CP1251");
    const std::string profileKey = CRegistryBroker::FullPath(
        RegistryRoot::LocalMachine, std::string(ProfilesKeyPath) + "\\" + name);
    const std::string entryKey =
        CRegistryBroker::FullPath(RegistryRoot::LocalMachine,
                                  CachedDigestRecord::KeyPath(name, static_cast<int>(cacheNumber)));
    if (!backend.KeyExists(profileKey)) {
        err << "kolt-admin: no profile for operator " << operatorName << "\n";
        return 1;
    }
    if (args[1] == "write") {
        std::string typed, password;
        if (!ReadPassword(in, err, typed)) {
            err << "kolt-admin: no password given\n";
            return 1;
        }
        if (!Utf8ToCp1251(typed, password)) {
            err << "kolt-admin: the password has characters outside CP1251\n";
            return 1;
        }
        if (password.size() != PASSWORD_LENGTH) {
            err << "kolt-admin: the password must be " << PASSWORD_LENGTH << " characters\n";
            return 1;
        }
        CachedDigestRecord record;
        record.cacheNumber = static_cast<int32_t>(cacheNumber);
        record.volumeSerial = GetSystemVolumeSerial();
        ComputePasswordDigest(password, record.digest);
        const auto stored = record.Stored();
        const bool written =
            backend.Begin(true) && backend.CreateKey(entryKey) &&
            backend.SetValue(entryKey, {CachedDigestRecord::kValueName, kRegBinary,
                                        std::vector<uint8_t>(stored.begin(), stored.end())});
        if (!written || !backend.Commit()) {
            backend.Rollback();
            err << "kolt-admin: cannot write the cache entry\n";
            return 1;
        }
        out << "cache entry " << cacheNumber << " written for " << operatorName << "\n";
        return 0;
    }
    if (args[1] == "delete") {
        if (!backend.KeyExists(entryKey)) {
            err << "kolt-admin: no cache entry " << cacheNumber << " for " << operatorName << "\n";
            return 1;
        }
        if (!backend.DeleteTree(entryKey)) {
            err << "kolt-admin: cannot delete the cache entry\n";
            return 1;
        }
        return 0;
    }
    RegistryValue value;
    if (!backend.QueryValue(entryKey, CachedDigestRecord::kValueName, value)) {
        err << "kolt-admin: no cache entry " << cacheNumber << " for " << operatorName << "\n";
        return 1;
    }
    if (value.data.size() != CachedDigestRecord::kSize) {
        out << "cache entry " << cacheNumber << ": " << value.data.size()
            << " bytes, not a cache record\nvalid on this machine: no\n";
        return 0;
    }
    const CachedDigestRecord record = CachedDigestRecord::FromStored(value.data.data());
    const uint32_t serial = GetSystemVolumeSerial();
    const bool numberOk = record.cacheNumber == static_cast<int32_t>(cacheNumber);
    const bool serialOk = record.volumeSerial == serial;
    char serials[64];
    std::snprintf(serials, sizeof serials, "%08x (this machine: %08x)", record.volumeSerial,
                  serial);
    out << "cache number: " << record.cacheNumber << "\nmachine serial: " << serials
        << "\nvalid on this machine: "
        << (numberOk && serialOk ? "yes"
            : !numberOk          ? "no (another cache number)"
                                 : "no (another machine)")
        << "\n";
    return 0;
}

}  // namespace

std::string StoreModeWarning(const std::string& path) {
    if (!OthersCanAccess(path))
        return {};
    return "kolt-admin: warning: other users can read " + path +
           ": it holds password digests; chmod 600 it\n";
}

namespace {

// The journal's matches to out a row at a time, oldest first: memory stays
// the same whatever the journal's size. Stops once out fails.
int ExportJournal(const JournalStore& journal, const JournalQuery& query, bool jsonLines,
                  std::ostream& out, std::ostream& err) {
    if (!jsonLines)
        out << JournalFormat::CsvHeader();
    size_t printed = 0;
    const bool whole = journal.ReadOldestFirst(query, [&](const LineEvent& e) {
        out << (jsonLines ? JournalFormat::EventJsonLine(e) : JournalFormat::EventCsvRow(e));
        ++printed;
        return static_cast<bool>(out);
    });
    if (!whole) {
        err << "kolt-admin: " << journal.Path() << " could not be read whole: only the oldest "
            << printed << " events are printed\n";
        return 1;
    }
    return 0;
}

}  // namespace

int Journal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() >= 2 && args[1] == "overview") {
        std::string why;
        const int code = JournalOverviewCommand(args, err, why);
        return code == 2 ? Usage(err, why) : code;
    }
    if (args.size() < 2 || args[1] != "export")
        return Usage(err, "journal needs export or overview");
    JournalQuery query;
    query.limit = std::numeric_limits<size_t>::max();
    bool jsonLines = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size())
            return Usage(err, "'" + a + "' needs a value or is unknown");
        const std::string& value = args[++i];
        if (a == "--since") {
            std::string why;
            if (!ParseTimeOption(a, value, query.fromMs, why))
                return Usage(err, why);
        } else if (a == "--module") {
            if (!TextCodec::ParseNumber(value, 0, protocol::kMaxModuleNumber, query.module))
                return Usage(err, "--module wants 0.." +
                                      std::to_string(protocol::kMaxModuleNumber) + ", not '" +
                                      value + "'");
        } else if (a == "--format") {
            if (value != "csv" && value != "jsonl")
                return Usage(err, "--format is csv or jsonl, not '" + value + "'");
            jsonLines = value == "jsonl";
        } else {
            return Usage(err, "unknown option '" + a + "'");
        }
    }
    JournalStore journal(JournalStore::DefaultPath());
    if (journal.OpenForReading() != JournalStore::Status::Ok) {
        err << "kolt-admin: " << journal.Path() << " cannot be read as a journal\n";
        return 1;
    }
    return ExportJournal(journal, query, jsonLines, out, err);
}

namespace {

int Dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             IRegistryBackend& registry, std::istream& in) {
    if (args.empty())
        return Usage(err, "no command");
    if (args[0] == "registry") {
        return Registry(args, out, err, registry);
    }
    if (args[0] == "digest") {
        return Digest(args, out, err);
    }
    if (args[0] == "access") {
        return Access(args, out, err);
    }
    if (args[0] == "cache") {
        return Cache(args, out, err, in, registry);
    }
    if (args[0] == "journal") {
        return Journal(args, out, err);
    }
    if (args[0] == "--help" || args[0] == "help") {
        out << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        out << "kolt-admin " KOLT_VERSION "\n";
        return 0;
    }
    return Usage(err, "unknown command '" + args[0] + "'");
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        IRegistryBackend& registry, std::istream& in) {
    const int code = Dispatch(args, out, err, registry, in);
    // What was printed must have reached its file: a full disk or a closed
    // pipe is a failure, not a success with nothing written.
    out.flush();
    if (!out) {
        err << "kolt-admin: the output could not be written\n";
        return code == 0 ? 1 : code;
    }
    return code;
}

}  // namespace kolt::admin
