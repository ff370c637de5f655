/*
 * Turns the program's arguments into a set of station runners and exchanges that set while the
 * program runs. LoadSetups does the reading for the first load and for reloads alike: it parses
 * the options, adds stored profiles, cuts the list to this shard, checks the open-file limit and
 * finds each password, filling a list that its callers drop on error. Load only makes the runners
 * and StartAll sets them going, whereas Reload starts the ones it adds. The vectors setups and
 * runners match index for index and are replaced together under the lock.
 */
#include "StationFleet.h"

#include "FileLimit.h"
#include "MetricsText.h"
#include "WebServer.h"
#include "link/DefaultStationPassword.h"
#include "platform/Cp1251.h"
#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// A password file's first line is the 6-character password: more than this
// is never read.
constexpr size_t kPasswordFileMaxBytes = 256;

// The running station of that entry, or null.
const StationFleet::Setup* Running(const std::vector<StationFleet::Setup>& running,
                                   const StationEntry& entry) {
    for (const StationFleet::Setup& setup : running) {
        // Compares the entry alone, without password or digest, so a station is still found when
        // only its password could not be read.
        if (setup.entry == entry)
            return &setup;
    }
    return nullptr;
}

}  // namespace

StationFleet::StationFleet(std::vector<std::string> args, Sources sources)
    : args(std::move(args)), sources(std::move(sources)) {}

// Members are destroyed in reverse order, so the runners go before the mutex and the sources they
// were made from.
StationFleet::~StationFleet() {
    StopAll();
}

// The stations of the profile store: plain ones with the default password,
// secured ones through the access manager with their operator's cached digest.
// False when the store cannot be read.
bool StationFleet::AddProfiles(std::vector<StationEntry>& stations,
                               std::vector<PasswordDigest>& digests) const {
    ProfileList profiles;
    if (!sources.loadProfiles(profiles))
        return false;
    // An empty store is logged but is no error here; LoadSetups refuses later if no other station
    // was named.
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
        // The list already holds the stations named by the options, so those win over a profile of
        // the same label, and an earlier profile wins over a later one.
        for (const auto& s : stations)
            clash = clash || MetricsText::LabelForm(s.name) == label;
        if (clash) {
            StationRunner::Log(TextCodec::Format(tx::kProfileNameClash, entry.name.c_str()));
            continue;
        }
        PasswordDigest digest;
        if (p.secureMode != 0) {
            entry.secured = true;
            // Kept in CP1251, the form cachedDigest takes, while entry.name is the UTF-8 form.
            entry.operatorName = p.operatorName;
            if (!sources.cachedDigest(entry.operatorName, digest)) {
                StationRunner::Log(TextCodec::Format(tx::kNoCachedPassword, entry.name.c_str(),
                                                     entry.name.c_str()));
                // Only this profile is skipped; the others still load.
                continue;
            }
        }
        // Keeps digests as long as stations before the push, so that digests[i] belongs to
        // stations[i]. Stations without an operator's digest hold a default one.
        digests.resize(stations.size());
        digests.push_back(digest);
        stations.push_back(entry);
    }
    digests.resize(stations.size());
    return true;
}

// The stations the options name, each with its password or digest; the
// error, empty on success. On a reload a station whose password file cannot
// be read keeps the password it runs with.
std::string StationFleet::LoadSetups(ExporterOptions& options, std::vector<Setup>& into) const {
    // The arguments stay the same for the life of the fleet, but the files they name are read anew
    // on each call, which is how a reload sees changes.
    const std::string error =
        ParseExporterOptions(args, options, [](const std::string& path, std::string& text) {
            return ReadWholeFile(path, kSettingsFileMaxBytes, text);
        });
    if (!error.empty())
        return TextCodec::Format(tx::kOptionError, error.c_str());
    if (options.help)
        return {};
    // One default digest for each station the options name; AddProfiles appends to both lists in
    // step.
    std::vector<PasswordDigest> digests(options.stations.size());
    // Without its profiles the list is not what was asked for: a start
    // refuses it, a reload keeps the stations running.
    if (options.profiles && !AddProfiles(options.stations, digests))
        return tx::kProfileStoreUnreadable;
    // Tested before the shard cut, so a shard that is left with no stations is accepted.
    if (options.stations.empty())
        return tx::kNoStations;
    if (const StationShard& shard = options.shard; shard.count > 1) {
        const size_t named = options.stations.size();
        size_t kept = 0;
        for (size_t i = 0; i < named; ++i) {
            // Closes the gaps in place and keeps the order: if entries 0, 2 and 3 of five are
            // watched, 2 moves to 1, 3 moves to 2, and both lists are cut to 3. The digests must
            // move with their stations.
            if (!shard.Watches(options.stations[i].name))
                continue;
            // Skips moving an entry onto itself while nothing has been dropped yet.
            if (kept != i) {
                options.stations[kept] = std::move(options.stations[i]);
                digests[kept] = digests[i];
            }
            ++kept;
        }
        options.stations.resize(kept);
        digests.resize(kept);
        StationRunner::Log(
            TextCodec::Format(tx::kShardStations, shard.index, shard.count, kept, named));
    }
    // Comes after the shard cut, so that only the stations this process will watch count against
    // the limit, with the web server's files allowed for.
    const uint64_t limit = FileLimit::Raise();
    const size_t fit = FileLimit::StationsThatFit(options.stations, limit,
                                                  WebServer::Files(options.maxConnections));
    if (fit < options.stations.size()) {
        return TextCodec::Format(tx::kTooManyStations, options.stations.size(),
                                 static_cast<unsigned long long>(limit), fit);
    }
    into.clear();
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
                // On a first load there are no setups, so a bad password file is an error. On a
                // reload it is one only for a station that is not running yet.
                const Setup* now = Running(setups, s);
                if (now == nullptr)
                    return TextCodec::Format(tx::kPasswordFileError, s.name.c_str(),
                                             s.passwordFile.c_str(), problem.c_str());
                StationRunner::Log(TextCodec::Format(tx::kPasswordKept, s.name.c_str(),
                                                     s.passwordFile.c_str(), problem.c_str()));
                // With the running password put back, the new Setup can compare equal to the old
                // one, and Reload then leaves the connection alone.
                password = now->password;
            } else if (OthersCanAccess(s.passwordFile))
                StationRunner::Log(TextCodec::Format(tx::kPasswordFileOpen, s.name.c_str(),
                                                     s.passwordFile.c_str()));
        }
        into.push_back({s, std::move(password), digests[i]});
    }
    return {};
}

std::string StationFleet::Load(ExporterOptions& options) {
    std::vector<Setup> next;
    if (std::string error = LoadSetups(options, next); !error.empty())
        return error;
    // Taken after the files are read, so slow reading does not hold up others that need the lock.
    std::lock_guard<std::mutex> hold(lock);
    setups = std::move(next);
    runners.clear();
    for (const Setup& setup : setups)
        runners.push_back(sources.makeRunner(setup, lock));
    return {};
}

// Expects a successful Load before it; with no runners it does nothing.
void StationFleet::StartAll() {
    for (auto& r : runners)
        r->Start();
}

// Stops the runners but keeps them in the list, so Runners() still shows them.
void StationFleet::StopAll() {
    for (auto& r : runners)
        r->Stop();
}

StationFleet::Reloaded StationFleet::Reload() {
    Reloaded done;
    std::vector<Setup> next;
    if (std::string error = LoadSetups(done.options, next); !error.empty()) {
        done.error = std::move(error);
        // Returns before anything is exchanged, so the running stations are untouched; options may
        // be only partly filled.
        return done;
    }
    std::vector<std::unique_ptr<StationRunner>> kept, gone;
    std::vector<StationRunner*> added;
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const Setup& setup : next) {
            size_t i = 0;
            // Entry, password and digest must all match. A runner already taken is null and is
            // passed over, so two equal setups cannot claim the same one.
            while (i < setups.size() && !(runners[i] && setups[i] == setup))
                ++i;
            if (i < setups.size()) {
                kept.push_back(std::move(runners[i]));
            } else {
                // Made under the lock but started later, once the new list is in place.
                kept.push_back(sources.makeRunner(setup, lock));
                added.push_back(kept.back().get());
            }
        }
        // What is left unclaimed was removed or changed. A station with a new password appears in
        // both gone and added.
        for (auto& r : runners) {
            if (r)
                gone.push_back(std::move(r));
        }
        runners = std::move(kept);
        setups = std::move(next);
    }
    // Stopping and starting happen outside the lock, so scrapes need not wait for them. The old
    // runners stop first, so a changed station's former runner has been stopped before its
    // replacement starts.
    for (auto& r : gone)
        r->Stop();
    for (StationRunner* r : added)
        r->Start();
    done.kept = runners.size() - added.size();
    done.added = added.size();
    done.gone = gone.size();
    return done;
}

}  // namespace kolt
