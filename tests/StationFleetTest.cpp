// The watched stations from the options and the store, and their reload,
// in process: the runners are made but reach no station.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "StationFleet.h"
#include "resources/ExporterTexts.h"
#include "support/Profiles.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

namespace tx = texts::exporter;

// A fleet over a config file the test rewrites and a store it controls.
struct FleetFixture {
    // Members are built in this order and destroyed in reverse: config needs dir, and fleet, last,
    // needs config and calls back into the rest. Moving fleet up would let its callbacks outlive
    // what they read.
    TempDir dir;
    std::string config = dir.File("kolt.conf");
    bool storeReadable = true;
    ProfileList profiles;
    std::map<std::string, PasswordDigest> digests;  // by operator
    int made = 0;
    // The three callbacks read the store's profiles, look up an operator's digest and make a
    // runner. They capture this, so a copied fixture's fleet would still work on the original's
    // members.
    StationFleet fleet{{"--config", config},
                       {[this](ProfileList& out) {
                            // The list is filled even when the store counts as unreadable, so the
                            // fleet has to go by the returned flag and not by an empty list.
                            out = profiles;
                            return storeReadable;
                        },
                        [this](const std::string& op, PasswordDigest& digest) {
                            // An operator without a digest gives false and leaves the output
                            // untouched, which is how a test makes a secured profile unusable.
                            const auto it = digests.find(op);
                            if (it == digests.end())
                                return false;
                            digest = it->second;
                            return true;
                        },
                        [this](const StationFleet::Setup& setup, std::mutex& lock) {
                            // Counts runners over Load and Reload together, so a test can tell a
                            // kept station from one made again.
                            ++made;
                            return std::make_unique<StationRunner>(setup.entry, setup.password,
                                                                   lock);
                        }}};

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next Load or Reload reads it.
    void Write(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::trunc) << text;
    }
    void Configure(const std::string& text) const { Write(config, text); }

    // The runners by station name.
    std::map<std::string, const StationRunner*> Running() {
        // The lock covers the walk over the runners, not the returned pointers. After a reload,
        // the pointers of stopped stations serve for comparing addresses and must not be followed.
        // Two runners of one name would show as one entry.
        std::map<std::string, const StationRunner*> out;
        std::lock_guard<std::mutex> hold(fleet.Lock());
        for (const auto& r : fleet.Runners())
            out[r->Entry().name] = r.get();
        return out;
    }
};

TEST(StationFleet, AReloadKeepsUnchangedStationsStartsNewOnesStopsTheRest) {
    FleetFixture f;
    f.Configure(
        "station east=127.0.0.1:1\n"
        "station west=127.0.0.1:2\n"
        "station north=127.0.0.1:3\n");
    ExporterOptions options;
    ASSERT_EQ(f.fleet.Load(options), "");
    const auto before = f.Running();
    ASSERT_EQ(before.size(), 3u);

    // west moves to another port: a new station; north goes; south comes.
    f.Configure(
        "station east=127.0.0.1:1\n"
        "station west=127.0.0.1:4\n"
        "station south=127.0.0.1:5\n"
        "no-family kolt_stream_alarm\n");
    const StationFleet::Reloaded done = f.fleet.Reload();
    ASSERT_EQ(done.error, "");
    // east alone is unchanged. A changed station counts on both sides: added is west on port 4 and
    // south, gone is west on port 2 and north.
    EXPECT_EQ(done.kept, 1u);
    EXPECT_EQ(done.added, 2u);
    EXPECT_EQ(done.gone, 2u);
    // The options read anew come back in the result, so the caller can take over settings that are
    // not about stations.
    EXPECT_EQ(done.options.disabledFamilies.count("kolt_stream_alarm"), 1u);
    const auto after = f.Running();
    ASSERT_EQ(after.size(), 3u);
    // The same address means the same runner object, not an equal one built again.
    EXPECT_EQ(after.at("east"), before.at("east")) << "its conversation goes on";
    EXPECT_NE(after.at("west"), before.at("west"));
    EXPECT_EQ(after.at("west")->Entry().port, 4);
    EXPECT_EQ(after.count("north"), 0u);
    EXPECT_EQ(after.count("south"), 1u);
    // Three from Load and two from Reload; a sixth would mean that east was made again.
    EXPECT_EQ(f.made, 5);

    // The same again changes nothing.
    const StationFleet::Reloaded same = f.fleet.Reload();
    EXPECT_EQ(same.kept, 3u);
    EXPECT_EQ(same.added + same.gone, 0u);
    // Compares names and runner addresses, so a station restarted under its old name would fail
    // here.
    EXPECT_EQ(f.Running(), after);
}

// A reload that cannot read what it needs keeps every station as it runs.
TEST(StationFleet, AFailedReloadKeepsTheStationsRunning) {
    FleetFixture f;
    const std::string password = f.dir.File("east.pw");
    f.Write(password, "654321\n");
    // One station from the store beside one from the file, so both sources have something to lose
    // in a failed reload.
    f.profiles = {Profile("store1", "127.0.0.1", 6)};
    f.Configure("profiles\nstation east=127.0.0.1:1\npassword-file east=" + password + "\n");
    ExporterOptions options;
    ASSERT_EQ(f.fleet.Load(options), "");
    const auto before = f.Running();
    ASSERT_EQ(before.size(), 2u);

    // The rows fail at different stages: reading the store, parsing the options, reading a
    // password, and finding the list empty. The last row has no profiles line, so the readable
    // store adds nothing to it.
    const struct {
        const char* what;
        std::string config;
        bool storeReadable;
        std::string error;  // a part of it
    } failures[] = {
        {"the store unreadable",
         "profiles\nstation east=127.0.0.1:1\npassword-file east=" + password + "\n", false,
         tx::kProfileStoreUnreadable},
        {"an option error", "profiles\nstation east=127.0.0.1:1\nshard 4/3\n", true,
         "ошибка в параметрах"},
        {"a new station's password file missing",
         "profiles\nstation east=127.0.0.1:1\npassword-file east=" + password +
             "\nstation west=127.0.0.1:2\npassword-file west=" + f.dir.File("none") + "\n",
         true, "станция west: файл пароля"},
        {"no station left", "", true, tx::kNoStations},
    };
    // The rows run one after another on the same fleet, so a failure that left something half
    // changed would also show in the rows after it.
    for (const auto& c : failures) {
        f.Configure(c.config);
        f.storeReadable = c.storeReadable;
        const StationFleet::Reloaded done = f.fleet.Reload();
        // Looks for a part of the message, since the full text can carry details such as a path.
        EXPECT_NE(done.error.find(c.error), std::string::npos) << c.what << ": " << done.error;
        EXPECT_EQ(f.Running(), before) << c.what;
    }

    // A running station whose password file went keeps its password.
    std::filesystem::remove(password);
    f.storeReadable = true;
    // The missing file is fatal for west above because west is new; here east already runs with
    // the password read at Load, and the entry itself is unchanged.
    f.Configure("profiles\nstation east=127.0.0.1:1\npassword-file east=" + password + "\n");
    const StationFleet::Reloaded kept = f.fleet.Reload();
    EXPECT_EQ(kept.error, "");
    // east and store1.
    EXPECT_EQ(kept.kept, 2u);
    EXPECT_EQ(f.Running(), before);
}

// The store's profiles: plain ones, secured ones with their operator's
// cached digest, none twice under one label.
TEST(StationFleet, TheStoresProfilesAsStations) {
    FleetFixture f;
    PasswordDigest digest;
    // The value itself does not matter, only that it differs from the one set before the reload
    // below.
    digest.words[0] = 0x5a;
    f.digests["guarded"] = digest;
    // With east from the file there are five candidates, and three of them run: uncached has no
    // digest, and the store's east finds its label taken.
    f.profiles = {
        Profile("plain", "10.0.0.1", 10001), Profile("guarded", "10.0.0.2", 10002, 1),
        Profile("uncached", "10.0.0.3", 10003, 1),  // no digest: left out
        Profile("east", "10.0.0.4", 10004),         // the command line's already
    };
    f.Configure("station east=127.0.0.1:1\nprofiles\n");
    ExporterOptions options;
    ASSERT_EQ(f.fleet.Load(options), "");
    const auto running = f.Running();
    ASSERT_EQ(running.size(), 3u);
    // Shows which east won: the file's address, not the store's 10.0.0.4.
    EXPECT_EQ(running.at("east")->Entry().host, "127.0.0.1");
    const StationEntry& plain = running.at("plain")->Entry();
    EXPECT_TRUE(plain.profile);
    EXPECT_FALSE(plain.secured);
    EXPECT_EQ(plain.port, 10001);
    const StationEntry& guarded = running.at("guarded")->Entry();
    EXPECT_TRUE(guarded.secured);
    // The operator's name is the key of the digest lookup, so it has to match the entry put in
    // digests above.
    EXPECT_EQ(guarded.operatorName, "guarded");

    // A digest changed in the cache is a station to start again.
    f.digests["guarded"].words[0] = 0x5b;
    const StationFleet::Reloaded done = f.fleet.Reload();
    // plain and east stay; guarded is the one added.
    EXPECT_EQ(done.kept, 2u);
    EXPECT_EQ(done.added, 1u);
    EXPECT_NE(f.Running().at("guarded"), running.at("guarded"));
}

// Collectors of one station list share it out by --shard; a reload after
// a change of N moves stations between them, those that stay keep running.
TEST(StationFleet, ShardsWatchEveryStationOnceAndAReloadMovesThem) {
    std::string stations;
    // s0 gets port 1 and s29 port 30, so no two stations share an address.
    for (int i = 0; i < 30; ++i)
        stations += "station s" + std::to_string(i) + "=127.0.0.1:" + std::to_string(i + 1) + "\n";
    // Three collectors, each with its own config file and runners; the third stays idle until the
    // list is split in three.
    FleetFixture fleets[3];
    // Counts, for each station name, how many of the first fleets run it.
    const auto watched = [&](int collectors) {
        std::map<std::string, int> owners;
        for (int k = 0; k < collectors; ++k) {
            for (const auto& [name, runner] : fleets[k].Running())
                owners[name] += 1;
        }
        return owners;
    };
    // The stations watched once each, by name.
    const auto once = [](const std::map<std::string, int>& owners) {
        std::set<std::string> names;
        for (const auto& [name, count] : owners) {
            if (count == 1)
                names.insert(name);
        }
        return names;
    };
    std::set<std::string> all;
    for (int i = 0; i < 30; ++i)
        all.insert(std::string("s").append(std::to_string(i)));
    for (int k = 0; k < 2; ++k) {
        // k counts from 0 and shards from 1, so fleet 0 gets "shard 1/2".
        fleets[k].Configure(stations + "shard " + std::to_string(k + 1) + "/2\n");
        ExporterOptions options;
        ASSERT_EQ(fleets[k].fleet.Load(options), "");
    }
    const auto two = watched(2);
    EXPECT_EQ(two.size(), 30u);
    // Together with the size this rules out stations missed, watched twice or unknown to the list.
    EXPECT_EQ(once(two), all);
    const auto before = fleets[0].Running();

    for (int k = 0; k < 3; ++k)
        fleets[k].Configure(stations + "shard " + std::to_string(k + 1) + "/3\n");
    // Without a station that moves, the checks on those that stay would prove little.
    size_t moved = 0;
    for (int k = 0; k < 2; ++k) {
        const StationFleet::Reloaded done = fleets[k].fleet.Reload();
        ASSERT_EQ(done.error, "");
        EXPECT_EQ(done.options.shard, (StationShard{k + 1, 3}));
        moved += done.gone;
    }
    ExporterOptions third;
    ASSERT_EQ(fleets[2].fleet.Load(third), "");
    // Taken after the third Load: until then the stations handed to shard 3 run nowhere.
    const auto three = watched(3);
    EXPECT_EQ(three.size(), 30u);
    EXPECT_EQ(once(three), all);
    EXPECT_GT(moved, 0u);
    // With shard = hash % N + 1, a hash of 12 is in shard 1 of 2 and 1 of 3 and stays, while 8
    // goes from shard 1 of 2 to 3 of 3.
    for (const auto& [name, runner] : fleets[0].Running()) {
        EXPECT_TRUE(StationShard({1, 3}).Watches(name)) << name;
        // Stations that came over from the second collector have no earlier runner here to compare
        // with.
        if (before.count(name) != 0) {
            EXPECT_EQ(runner, before.at(name)) << name << " stays in the first collector";
        }
    }
}

TEST(StationFleet, AStartWithoutStationsOrWithAnUnreadableStoreIsRefused) {
    FleetFixture f;
    ExporterOptions options;
    f.Configure("# nothing\n");
    EXPECT_EQ(f.fleet.Load(options), tx::kNoStations);
    f.Configure("profiles\n");
    f.storeReadable = false;
    // Fresh options, so nothing parsed by the refused first Load carries into the second.
    ExporterOptions again;
    EXPECT_EQ(f.fleet.Load(again), tx::kProfileStoreUnreadable);
    EXPECT_TRUE(f.Running().empty());
    // Both refusals come before the runner factory is called.
    EXPECT_EQ(f.made, 0);
}

}  // namespace
}  // namespace kolt::test
