// Which collector of N watches a station, and the collector's address for
// Prometheus' service discovery: the options and what they give.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ExporterOptions.h"
#include "StationShard.h"

namespace kolt::test {
namespace {

// The hash is documented for others to compute: these values must not move.
TEST(StationShard, TheHashIsFnv1a64OverTheNamesBytes) {
    const struct {
        std::string name;
        uint64_t hash;
    } known[] = {
        {"", 0xcbf29ce484222325ull},  // the offset basis
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
        // UTF-8 bytes, each taken unsigned: "Иван"
        {"\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd", 0x5902b33f31e99390ull},
    };
    for (const auto& k : known)
        EXPECT_EQ(StationShard::Hash(k.name), k.hash) << k.name;
    EXPECT_EQ(StationShard::Of("foobar", 3), static_cast<int>(0x85944171f73967e8ull % 3) + 1);
}

// N collectors of one list watch every station once, and each a share near
// the N-th part.
TEST(StationShard, NShardsWatchEveryStationExactlyOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i)
        names.push_back("station-" + std::to_string(i));
    for (const int count : {1, 2, 3, 7}) {
        std::map<int, size_t> watched;  // by shard
        for (const std::string& name : names) {
            int owners = 0;
            for (int k = 1; k <= count; ++k) {
                if (StationShard{k, count}.Watches(name)) {
                    ++owners;
                    ++watched[k];
                }
            }
            EXPECT_EQ(owners, 1) << name << " over " << count;
        }
        for (const auto& [k, n] : watched) {
            EXPECT_GT(n, names.size() / count * 8 / 10) << k << "/" << count;
            EXPECT_LT(n, names.size() / count * 12 / 10) << k << "/" << count;
        }
    }
}

TEST(StationShard, ShardAndSdAddressOptions) {
    const FileReader read = [](const std::string& path, std::string& text) {
        if (path != "shard.conf")
            return false;
        text = "shard 2/3\nsd.address collector.example:9731\n";
        return true;
    };
    const struct {
        std::vector<std::string> args;
        StationShard shard;
        std::string sdAddress;
        const char* error;  // a part of the message; null: accepted
    } cases[] = {
        {{}, {1, 1}, "", nullptr},
        {{"--shard", "1/1"}, {1, 1}, "", nullptr},
        {{"--shard", "3/3"}, {3, 3}, "", nullptr},
        {{"--shard=1/10000"}, {1, 10000}, "", nullptr},
        {{"--config", "shard.conf"}, {2, 3}, "collector.example:9731", nullptr},
        {{"--sd.address", "[2001:db8::1]:9731"}, {1, 1}, "[2001:db8::1]:9731", nullptr},
        {{"--shard", "0/3"}, {}, "", "--shard wants K/N, K of 1..N"},
        {{"--shard", "4/3"}, {}, "", "--shard wants K/N"},
        {{"--shard", "1/0"}, {}, "", "--shard wants K/N"},
        {{"--shard", "-1/3"}, {}, "", "--shard wants K/N"},
        {{"--shard", "1/10001"}, {}, "", "N of 1..10000"},
        {{"--shard", "2"}, {}, "", "--shard wants K/N"},
        {{"--shard", "a/b"}, {}, "", "--shard wants K/N"},
        {{"--shard", "1/3/5"}, {}, "", "--shard wants K/N"},
        {{"--shard", " 1/3"}, {}, "", "--shard wants K/N"},
        {{"--shard"}, {}, "", "needs a value"},
        {{"--sd.address", "collector.example:0"}, {}, "", "--sd.address wants HOST:PORT"},
        {{"--sd.address", "collector.example"}, {}, "", "--sd.address wants HOST:PORT"},
        {{"--sd.address", "::1:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address"}, {}, "", "needs a value"},
        // Prometheus takes no target but a host and a port: anything else is
        // refused here rather than at every scrape.
        {{"--sd.address", "collector example:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "collector/metrics:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "user@collector:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "coll\"ector:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "coll\tector:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "[::1 ]:9731"}, {}, "", "--sd.address wants"},
        {{"--sd.address", "[fe80::1%eth0]:9731"}, {1, 1}, "[fe80::1%eth0]:9731", nullptr},
        {{"--sd.address", "10.0.0.5:9731"}, {1, 1}, "10.0.0.5:9731", nullptr},
    };
    for (const auto& c : cases) {
        ExporterOptions out;
        const std::string error = ParseExporterOptions(c.args, out, read);
        const std::string args = c.args.empty() ? "" : c.args.back();
        if (c.error == nullptr) {
            EXPECT_EQ(error, "") << args;
            EXPECT_EQ(out.shard, c.shard) << args;
            EXPECT_EQ(out.sdAddress, c.sdAddress) << args;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << args << ": " << error;
        }
    }
}

}  // namespace
}  // namespace kolt::test
