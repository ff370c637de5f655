// kolt-exporter: watches stations as the monitor does and serves their
// counters to Prometheus.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "ExporterOptions.h"
#include "KoltVersion.h"
#include "ProcessCollector.h"
#include "SignalWatcher.h"
#include "StationCollector.h"
#include "StationFleet.h"
#include "StationRunner.h"
#include "WebConfig.h"
#include "WebServer.h"
#include "access/CAccessClient.h"
#include "connections/CConnectionManager.h"
#include "connections/CachedDigestRecord.h"
#include "connections/ProfileStore.h"
#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "platform/VolumeSerial.h"
#include "resources/ExporterTexts.h"

namespace {

using namespace kolt;
namespace tx = texts::exporter;

// The web configuration file's settings; the error, empty on success.
std::string LoadWebConfig(const std::string& path, WebConfig& web) {
    if (path.empty())
        return {};
    std::string text;
    std::string error;
    if (!ReadWholeFile(path, StationFleet::kSettingsFileMaxBytes, text)) {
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
    StationFleet fleet(
        args, {[](ProfileList& profiles) { return LoadStoredProfiles(profiles); },
               [](const std::string& operatorName, PasswordDigest& digest) {
                   return ReadCachedDigestFrom(DefaultRegistry(), operatorName, kMonitorCacheNumber,
                                               GetSystemVolumeSerial(), digest);
               },
               [](const StationFleet::Setup& setup, std::mutex& lock) {
                   auto runner = std::make_unique<StationRunner>(setup.entry, setup.password, lock);
                   if (setup.entry.secured)
                       runner->UseAccessManager(setup.digest,
                                                [] { return std::make_unique<CAccessClient>(); });
                   return runner;
               }});
    ExporterOptions options;
    if (const std::string error = fleet.Load(options); !error.empty()) {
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
    StationCollector collector(fleet.Runners(), fleet.Lock(),
                               {options.disabledFamilies, options.probeOnly},
                               ProcessCollector(KOLT_VERSION, KOLT_REVISION));
    std::string error;
    std::unique_ptr<WebServer> server = WebServer::Start(
        options.listen, options.sdAddress, options.maxConnections, options.ClientShare(), web,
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
        StationFleet::Reloaded done = fleet.Reload();
        if (!done.error.empty()) {
            StationRunner::Log(TextCodec::Format(tx::kReloadFailed, done.error.c_str()));
            return;
        }
        collector.SetScope({std::move(done.options.disabledFamilies), done.options.probeOnly});
        StationRunner::Log(TextCodec::Format(tx::kReloaded, done.kept, done.added, done.gone));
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
        fleet.StopAll();
        app.quit();
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, takeSignals);

    fleet.StartAll();
    const int rc = app.exec();
    fleet.StopAll();
    // The links are closed, and nothing else needs to be kept: neither the
    // HTTP server's stop (up to 2 s of its own) nor an access call waiting
    // for the ORB's time-out holds the exit up.
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(rc);
}
