// kolt-exporter: watches stations as the monitor does and serves their
// counters to Prometheus.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "ExporterOptions.h"
#include "FileLimit.h"
#include "KoltVersion.h"
#include "MetricsText.h"
#include "ProcessCollector.h"
#include "SignalWatcher.h"
#include "StationCollector.h"
#include "StationRunner.h"
#include "WebConfig.h"
#include "WebServer.h"
#include "access/CAccessClient.h"
#include "connections/CConnectionManager.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "link/DefaultStationPassword.h"
#include "platform/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "platform/VolumeSerial.h"
#include "resources/ExporterTexts.h"

namespace {

using namespace kolt;
namespace tx = texts::exporter;

// A password file's first line is the 6-character password: more than this
// is never read.
constexpr size_t kPasswordFileMaxBytes = 256;
// The options file and the web configuration: a few lines each.
constexpr size_t kSettingsFileMaxBytes = 1 << 20;

// The stations of the profile store: plain ones with the default password,
// secured ones through the access manager with their operator's cached digest.
// False when the store cannot be read.
bool AddProfiles(std::vector<StationEntry>& stations, std::vector<PasswordDigest>& digests) {
    ProfileList profiles;
    if (!LoadStoredProfiles(profiles))
        return false;
    if (profiles.empty())
        StationRunner::Log(tx::kNoStoredProfiles);
    for (const ConnectionProfile& p : profiles) {
        StationEntry entry;
        entry.name = Cp1251ToUtf8(p.operatorName);
        entry.host = p.host;
        entry.profile = true;
        entry.port = static_cast<int>(p.port);
        // Names that differ only in what a label cannot show are one station.
        const std::string label = MetricsText::LabelForm(entry.name);
        bool clash = false;
        for (const auto& s : stations)
            clash = clash || MetricsText::LabelForm(s.name) == label;
        if (clash) {
            StationRunner::Log(TextCodec::Format(tx::kProfileNameClash, entry.name.c_str()));
            continue;
        }
        PasswordDigest digest;
        if (p.secureMode != 0) {
            entry.secured = true;
            entry.operatorName = p.operatorName;
            if (!ReadCachedDigestFrom(DefaultRegistry(), entry.operatorName, kMonitorCacheNumber,
                                      GetSystemVolumeSerial(), digest)) {
                StationRunner::Log(TextCodec::Format(tx::kNoCachedPassword, entry.name.c_str(),
                                                     entry.name.c_str()));
                continue;
            }
        }
        digests.resize(stations.size());
        digests.push_back(digest);
        stations.push_back(entry);
    }
    digests.resize(stations.size());
    return true;
}

// One station as started: what a reload compares.
struct StationSetup {
    StationEntry entry;
    std::string password;
    PasswordDigest digest;
    bool operator==(const StationSetup&) const = default;
};

// The running station of that entry, or null.
const StationSetup* Running(const std::vector<StationSetup>* running, const StationEntry& entry) {
    for (size_t i = 0; running != nullptr && i < running->size(); ++i) {
        if ((*running)[i].entry == entry)
            return &(*running)[i];
    }
    return nullptr;
}

// The stations the options name, each with its password or digest; the
// error, empty on success. On a reload (running: the stations as they
// run) a station whose password file cannot be read keeps its password.
std::string LoadStations(const std::vector<std::string>& args, ExporterOptions& options,
                         std::vector<StationSetup>& setups,
                         const std::vector<StationSetup>* running = nullptr) {
    const std::string error =
        ParseExporterOptions(args, options, [](const std::string& path, std::string& text) {
            return ReadWholeFile(path, kSettingsFileMaxBytes, text);
        });
    if (!error.empty())
        return TextCodec::Format(tx::kOptionError, error.c_str());
    if (options.help)
        return {};
    std::vector<PasswordDigest> digests(options.stations.size());
    // Without its profiles the list is not what was asked for: a start
    // refuses it, a reload keeps the stations running.
    if (options.profiles && !AddProfiles(options.stations, digests))
        return tx::kProfileStoreUnreadable;
    if (options.stations.empty())
        return tx::kNoStations;
    const uint64_t limit = FileLimit::Raise();
    const size_t fit = FileLimit::StationsThatFit(options.stations, limit,
                                                  WebServer::Files(options.maxConnections));
    if (fit < options.stations.size()) {
        return TextCodec::Format(tx::kTooManyStations, options.stations.size(),
                                 static_cast<unsigned long long>(limit), fit);
    }
    setups.clear();
    for (size_t i = 0; i < options.stations.size(); ++i) {
        const StationEntry& s = options.stations[i];
        std::string password = DefaultStationPassword();
        if (!s.passwordFile.empty()) {
            std::string text;
            std::string problem;
            switch (ReadFileStart(s.passwordFile, kPasswordFileMaxBytes, text)) {
                case FileStart::Read:
                    problem = StationPasswordFromText(text, password);
                    break;
                case FileStart::NotRegular:
                    problem = tx::kPasswordFileNotRegular;
                    break;
                case FileStart::Unreadable:
                    problem = tx::kPasswordFileUnreadable;
                    break;
            }
            if (!problem.empty()) {
                const StationSetup* now = Running(running, s);
                if (now == nullptr)
                    return TextCodec::Format(tx::kPasswordFileError, s.name.c_str(),
                                             s.passwordFile.c_str(), problem.c_str());
                StationRunner::Log(TextCodec::Format(tx::kPasswordKept, s.name.c_str(),
                                                     s.passwordFile.c_str(), problem.c_str()));
                password = now->password;
            } else if (OthersCanAccess(s.passwordFile))
                StationRunner::Log(TextCodec::Format(tx::kPasswordFileOpen, s.name.c_str(),
                                                     s.passwordFile.c_str()));
        }
        setups.push_back({s, std::move(password), digests[i]});
    }
    return {};
}

std::unique_ptr<StationRunner> MakeRunner(const StationSetup& setup, std::mutex& lock) {
    auto runner = std::make_unique<StationRunner>(setup.entry, setup.password, lock);
    if (setup.entry.secured)
        runner->UseAccessManager(setup.digest, [] { return std::make_unique<CAccessClient>(); });
    return runner;
}

// The web configuration file's settings; the error, empty on success.
std::string LoadWebConfig(const std::string& path, WebConfig& web) {
    if (path.empty())
        return {};
    std::string text;
    std::string error;
    if (!ReadWholeFile(path, kSettingsFileMaxBytes, text)) {
        error = tx::kPasswordFileUnreadable;
    } else {
        const size_t slash = path.rfind('/');
        error =
            WebConfig::Parse(text, slash == std::string::npos ? "." : path.substr(0, slash), web);
    }
    return error.empty() ? error
                         : TextCodec::Format(tx::kWebConfigError, path.c_str(), error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything slow (a locked profile store) and before any thread.
    if (!SignalWatcher::Start(std::string(tx::kPrefix) + tx::kStopping + "\n"))
        return 2;
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf(tx::kVersion, KOLT_VERSION);
        return 0;
    }
    ExporterOptions options;
    std::vector<StationSetup> setups;
    if (const std::string error = LoadStations(args, options, setups); !error.empty()) {
        StationRunner::Log(error);
        return 2;
    }
    if (options.help) {
        std::printf(tx::kUsage, ExporterOptions::kDefaultListen,
                    ExporterOptions::kDefaultMaxConnections,
                    ExporterOptions::kRequestTimeoutMs / 1000);
        return 0;
    }
    WebConfig web;
    if (const std::string error = LoadWebConfig(options.webConfigFile, web); !error.empty()) {
        StationRunner::Log(error);
        return 2;
    }
    std::mutex lock;  // the runners, their vector among them
    std::vector<std::unique_ptr<StationRunner>> runners;
    for (const StationSetup& setup : setups)
        runners.push_back(MakeRunner(setup, lock));
    StationCollector collector(runners, lock, {options.disabledFamilies, options.probeOnly},
                               ProcessCollector(KOLT_VERSION, KOLT_REVISION));
    std::string error;
    std::unique_ptr<WebServer> server =
        WebServer::Start(options.listen, options.maxConnections, options.ClientShare(), web,
                         TextCodec::Format(tx::kLandingPage, KOLT_VERSION), collector, error);
    if (!server) {
        StationRunner::Log(
            TextCodec::Format(tx::kListenFailed, options.listen.c_str(), error.c_str()));
        return 2;
    }
    std::string host;
    int port = 0;
    ParseHostPort(options.listen, host, port, false);
    StationRunner::Log(TextCodec::Format("listening on %s:%d", host.c_str(),
                                         server->Port() != 0 ? server->Port() : port));

    // SIGHUP: the stations again from the same options. Unchanged ones keep
    // their conversation, new ones start, the others stop and their series
    // go; the families left out and --probe-only as the options now say.
    const auto reload = [&] {
        ExporterOptions fresh;
        std::vector<StationSetup> next;
        if (const std::string problem = LoadStations(args, fresh, next, &setups);
            !problem.empty()) {
            StationRunner::Log(TextCodec::Format(tx::kReloadFailed, problem.c_str()));
            return;
        }
        collector.SetScope({std::move(fresh.disabledFamilies), fresh.probeOnly});
        std::vector<std::unique_ptr<StationRunner>> kept, gone;
        std::vector<StationRunner*> added;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (const StationSetup& setup : next) {
                size_t i = 0;
                while (i < setups.size() && !(runners[i] && setups[i] == setup))
                    ++i;
                if (i < setups.size()) {
                    kept.push_back(std::move(runners[i]));
                } else {
                    kept.push_back(MakeRunner(setup, lock));
                    added.push_back(kept.back().get());
                }
            }
            for (auto& r : runners) {
                if (r)
                    gone.push_back(std::move(r));
            }
            runners = std::move(kept);
            setups = std::move(next);
        }
        for (auto& r : gone)
            r->Stop();
        for (StationRunner* r : added)
            r->Start();
        StationRunner::Log(TextCodec::Format(tx::kReloaded, runners.size() - added.size(),
                                             added.size(), gone.size()));
    };

    // The signals reach the loop through the watcher's descriptor; those
    // that came while it started are taken up at once.
    QSocketNotifier notifier(SignalWatcher::Fd(), QSocketNotifier::Read);
    bool stopping = false;
    const auto takeSignals = [&] {
        const SignalWatcher::Asked asked = SignalWatcher::Take();
        if (asked == SignalWatcher::Asked::Reload) {
            StationRunner::Log(tx::kReloading);
            reload();
            return;
        }
        if (asked != SignalWatcher::Asked::Stop || stopping)
            return;
        stopping = true;
        StationRunner::Log(tx::kStopping);
        SignalWatcher::StopLogged();
        for (auto& r : runners)
            r->Stop();
        app.quit();
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, takeSignals);

    for (auto& r : runners)
        r->Start();
    const int rc = app.exec();
    for (auto& r : runners)
        r->Stop();
    // The links are closed, and nothing else needs to be kept: neither the
    // HTTP server's stop (up to 2 s of its own) nor an access call waiting
    // for the ORB's time-out holds the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(rc);
}
