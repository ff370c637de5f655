// kolt-exporter: watches stations as the monitor does and serves their
// counters to Prometheus.
#include <malloc.h>
#include <prometheus/exposer.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "ExporterOptions.h"
#include "StationCollector.h"
#include "StationRunner.h"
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

// File-scope because a signal handler gets no context pointer. The event loop reads end 0 and
// OnSignal writes end 1; main creates the pair before it installs the handler, so the handler does
// not run with -1 here.
int signalPipe[2] = {-1, -1};
constexpr int kTrimDelayMs = 3000;
// A password file's first line is the 6-character password: more than this
// is never read.
constexpr size_t kPasswordFileMaxBytes = 256;

// Runs in signal context, where only async-signal-safe calls such as write are allowed. Logging,
// locking and Qt calls must stay in the notifier's callback in main.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    // An empty file counts as read: inserting an empty buffer sets the fail bit on the output
    // stream, not on the input, so the result is true with empty text.
    return static_cast<bool>(in) || in.eof();
}

// The stations of the profile store: plain ones with the default password,
// secured ones through the access manager with their operator's cached digest.
void AddProfiles(std::vector<StationEntry>& stations, std::vector<PasswordDigest>& digests) {
    ProfileList profiles;
    if (!LoadStoredProfiles(profiles)) {
        StationRunner::Log(tx::kProfileStoreUnreadable);
        return;
    }
    if (profiles.empty())
        StationRunner::Log(tx::kNoStoredProfiles);
    for (const ConnectionProfile& p : profiles) {
        StationEntry entry;
        // The UTF-8 name is used for comparison and logs; the digest lookup below takes the
        // operator name as the profile stores it, so the two are not interchangeable.
        entry.name = Cp1251ToUtf8(p.operatorName);
        entry.host = p.host;
        entry.port = static_cast<int>(p.port);
        bool clash = false;
        // The list already holds the stations from the options and the profiles accepted so far,
        // so on a duplicate name the earlier entry wins and the later profile is skipped.
        for (const auto& s : stations)
            clash = clash || s.name == entry.name;
        if (clash) {
            StationRunner::Log(TextCodec::Format(tx::kProfileNameClash, entry.name.c_str()));
            continue;
        }
        PasswordDigest digest;
        if (p.secureMode != 0) {
            entry.secured = true;
            entry.operatorName = p.operatorName;
            // Without a cached digest only this profile is dropped; the rest still load.
            if (!ReadCachedDigestFrom(DefaultRegistry(), entry.operatorName, kMonitorCacheNumber,
                                      GetSystemVolumeSerial(), digest)) {
                StationRunner::Log(TextCodec::Format(tx::kNoCachedPassword, entry.name.c_str(),
                                                     entry.name.c_str()));
                continue;
            }
        }
        // Keeps digests parallel to stations, since main pairs them by index. With 2 stations and
        // 2 digests the resize changes nothing, and the two pushes put the new pair at index 2 in
        // both. Plain stations get a default digest as a placeholder.
        digests.resize(stations.size());
        digests.push_back(digest);
        stations.push_back(entry);
    }
    digests.resize(stations.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ExporterOptions options;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf(tx::kVersion, KOLT_VERSION);
        return 0;
    }
    // An empty string means success. Start-up failures in main exit with 2, while the version and
    // help requests exit with 0.
    const std::string error = ParseExporterOptions(args, options, ReadFile);
    if (!error.empty()) {
        StationRunner::Log(TextCodec::Format(tx::kOptionError, error.c_str()));
        return 2;
    }
    if (options.help) {
        std::printf(tx::kUsage, ExporterOptions::kDefaultListen,
                    ExporterOptions::kDefaultMaxConnections,
                    ExporterOptions::kRequestTimeoutMs / 1000);
        return 0;
    }
    std::vector<PasswordDigest> digests(options.stations.size());
    if (options.profiles)
        AddProfiles(options.stations, digests);
    if (options.stations.empty()) {
        StationRunner::Log(tx::kNoStations);
        return 2;
    }

    // Passwords: each from its file, or the default one.
    std::vector<std::string> passwords;
    // Adds exactly one password per station, in station order, because the runners below pick
    // theirs by the same index.
    for (const StationEntry& s : options.stations) {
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
            // Unlike a profile without a digest, a bad password file stops the whole start-up. A
            // file that others can access only earns a warning below.
            if (!problem.empty()) {
                StationRunner::Log(TextCodec::Format(tx::kPasswordFileError, s.name.c_str(),
                                                     s.passwordFile.c_str(), problem.c_str()));
                return 2;
            }
            if (OthersCanAccess(s.passwordFile))
                StationRunner::Log(TextCodec::Format(tx::kPasswordFileOpen, s.name.c_str(),
                                                     s.passwordFile.c_str()));
        }
        passwords.push_back(std::move(password));
    }

    // One mutex shared by the runners and the collector. It is declared before them so that an
    // early return destroys it after them.
    std::mutex lock;
    std::vector<std::unique_ptr<StationRunner>> runners;
    for (size_t i = 0; i < options.stations.size(); ++i) {
        auto runner = std::make_unique<StationRunner>(options.stations[i], passwords[i], lock);
        if (options.stations[i].secured) {
            runner->UseAccessManager(digests[i], [] { return std::make_unique<CAccessClient>(); });
        }
        runners.push_back(std::move(runner));
    }
    // The exposer holds collectables weakly, so this local pointer is what keeps the collector
    // alive while the server runs.
    auto collector = std::make_shared<StationCollector>(runners, lock);
    // A scrape builds and frees the whole exposition; the allocator keeps
    // those pages unless told. Some seconds after a scrape they go back.
    QTimer trim;
    trim.setSingleShot(true);
    trim.setInterval(kTrimDelayMs);
    QObject::connect(&trim, &QTimer::timeout, [] { malloc_trim(0); });
    // Scrapes are served on the HTTP server's threads, but a QTimer may only be started from its
    // own thread, hence the queued call. Starting a running timer restarts it: scrapes at 0 s and
    // 2 s lead to a single trim at about 5 s.
    collector->SetOnCollected([&trim] {
        QMetaObject::invokeMethod(&trim, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    });
    std::unique_ptr<prometheus::Exposer> exposer;
    // The constructor binds the port and throws when it cannot, for example when the address is in
    // use.
    try {
        exposer = std::make_unique<prometheus::Exposer>(
            std::vector<std::string>{"listening_ports", options.listen, "num_threads",
                                     std::to_string(options.maxConnections), "request_timeout_ms",
                                     std::to_string(ExporterOptions::kRequestTimeoutMs)});
    } catch (const std::exception& e) {
        StationRunner::Log(TextCodec::Format(tx::kListenFailed, options.listen.c_str(), e.what()));
        return 2;
    }
    exposer->RegisterCollectable(collector);
    // Asks the server for the port it really bound, which differs from the requested one when that
    // is 0. The parsed port is only the fallback for an empty list.
    const std::vector<int> ports = exposer->GetListeningPorts();
    std::string host;
    int port = 0;
    ParseHostPort(options.listen, host, port, false);
    StationRunner::Log(TextCodec::Format("listening on %s:%d", host.c_str(),
                                         ports.empty() ? port : ports.front()));

    // SIGTERM and SIGINT end the loop through a pipe the loop watches.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 2;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        // The byte must be consumed, or the notifier would fire again at once for the same signal.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        StationRunner::Log(tx::kStopping);
        // Runs in the event loop, not in the handler, so logging and stopping are allowed here.
        // Stop is called again after the loop ends, so it has to tolerate repeated calls.
        for (auto& r : runners)
            r->Stop();
        app.quit();
    });
    // Installed only once the pipe and its notifier exist; until then a signal has its default
    // effect and ends the process. SA_RESTART lets interrupted system calls resume where the
    // system supports it.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // Started last, when the server already answers, so a scrape can arrive before any runner has
    // started.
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
    // Skips destructors and atexit handlers, which is why the output streams are flushed by hand
    // first. After a signal, rc is 0 from quit.
    std::quick_exit(rc);
}
