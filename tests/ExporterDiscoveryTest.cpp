// The collector's stations as Prometheus' HTTP service discovery (/sd).
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <csignal>

#include "StationShard.h"
#include "WebServer.h"
#include "support/DiscoveryGroup.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

TEST(DiscoveryJson, OneGroupPerStationItsNameEscaped) {
    const struct {
        std::vector<std::string> stations;
        std::string json;
    } cases[] = {
        {{}, "[]"},
        {{"east"}, std::string("[") + Group("h:1", "east") + "]"},
        {{"east", "west"},
         std::string("[") + Group("h:1", "east") + "," + Group("h:1", "west") + "]"},
        // A profile's name may hold what JSON escapes; UTF-8 stays as it is.
        {{"a\"b\\c", "tab\there\x7f", "Иван"},
         std::string("[") + Group("h:1", "a\\\"b\\\\c") + "," + Group("h:1", "tab\\there\x7f") +
             "," + Group("h:1", "Иван") + "]"},
        {{"bell\x07"}, std::string("[") + Group("h:1", "bell\\u0007") + "]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebServer::DiscoveryJson(c.stations, "h:1"), c.json) << c.json;
}

}  // namespace
}  // namespace kolt::test
