#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ExporterOptions.h"
#include "StationRunner.h"
#include "access/PasswordDigest.h"
#include "connections/ConnectionProfile.h"

namespace kolt {

// The stations the collector watches, as its options name them (the
// command line, its config file, the profile store), each with its
// password or its operator's digest; and on a reload the same again,
// unchanged stations kept running, new ones started, the others stopped.
class StationFleet {
public:
    // One station as started: what a reload compares.
    struct Setup {
        StationEntry entry;
        std::string password;
        PasswordDigest digest;
        bool operator==(const Setup&) const = default;
    };
    // Where the stations come from, beside the files the options name.
    struct Sources {
        // The profile store's profiles; false when it cannot be read.
        std::function<bool(ProfileList&)> loadProfiles;
        // The cached digest of a secured profile's operator (CP1251).
        std::function<bool(const std::string& operatorName, PasswordDigest&)> cachedDigest;
        std::function<std::unique_ptr<StationRunner>(const Setup&, std::mutex&)> makeRunner;
    };
    // What a reload did; error empty when it did it.
    struct Reloaded {
        std::string error;
        ExporterOptions options;
        size_t kept = 0, added = 0, gone = 0;
    };

    StationFleet(std::vector<std::string> args, Sources sources);
    ~StationFleet();

    // The stations and the options of the command line, the runners made
    // but not started; the error, empty on success (also for --help, which
    // loads nothing).
    std::string Load(ExporterOptions& options);
    void StartAll();
    void StopAll();
    // The options read again: see the class. A failure (an option error, an
    // unreadable store or password file of a new station) keeps every
    // station as it runs.
    Reloaded Reload();

    // The runners and what guards them, the vector among them.
    std::mutex& Lock() { return lock; }
    const std::vector<std::unique_ptr<StationRunner>>& Runners() const { return runners; }

    // Of the options file and the web configuration: a few lines each.
    static constexpr size_t kSettingsFileMaxBytes = 1 << 20;

private:
    std::string LoadSetups(ExporterOptions& options, std::vector<Setup>& into) const;
    bool AddProfiles(std::vector<StationEntry>& stations,
                     std::vector<PasswordDigest>& digests) const;

    const std::vector<std::string> args;
    const Sources sources;
    std::mutex lock;
    std::vector<std::unique_ptr<StationRunner>> runners;
    std::vector<Setup> setups;  // of the runners, one for one
};

}  // namespace kolt
