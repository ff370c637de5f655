// The collector's stations as Prometheus' HTTP service discovery (/sd).
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <csignal>

#include "StationShard.h"
#include "WebServer.h"
#include "support/ExporterRun.h"
#include "support/Scrape.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

// A target group of /sd.
std::string Group(const std::string& address, const std::string& station) {
    // Pastes both arguments in as they are, so a caller passes a name already escaped for JSON.
    // Group("h:1", "east") gives {"targets":["h:1"],"labels":{"station":"east"}}, with no spaces,
    // as the tests compare whole bodies byte for byte.
    return "{\"targets\":[\"" + address + "\"],\"labels\":{\"station\":\"" + station + "\"}}";
}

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
    // The whole text is compared, so the order of the stations and the lack of white space are
    // part of what is checked, not only the escapes.
    for (const auto& c : cases)
        EXPECT_EQ(WebServer::DiscoveryJson(c.stations, "h:1"), c.json) << c.json;
}

// The answer's status line, one header and body.
struct Answer {
    // A header or body that the answer lacks leaves its field empty.
    std::string status, type, body;
};
Answer Ask(quint16 port, const std::string& method, const std::string& path) {
    const std::string all = Exchange(port, method + " " + path + " HTTP/1.0\r\n\r\n");
    Answer a;
    // Without a line end, find gives npos and substr takes the whole text: an empty or cut answer
    // fails the caller's comparison instead of throwing.
    a.status = all.substr(0, all.find("\r\n"));
    const size_t type = all.find("Content-Type: ");
    // 14 is the length of "Content-Type: ". With the header at 17, right after "HTTP/1.1 200
    // OK\r\n", the value starts at 31; a line end at 47 leaves 47 - 17 - 14 = 16 characters,
    // "application/json".
    if (type != std::string::npos)
        a.type = all.substr(type + 14, all.find("\r\n", type) - type - 14);
    const size_t body = all.find("\r\n\r\n");
    if (body != std::string::npos)
        a.body = all.substr(body + 4);
    return a;
}

// /sd lists the watched stations with the collector's bound address, as a
// reload of the shard changes them; --sd.address names another address.
TEST(ExporterDiscovery, TheWatchedStationsWithTheCollectorsAddress) {
    QTcpSocket bound;  // a port where no station answers
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const std::string at = "=127.0.0.1:" + std::to_string(bound.localPort()) + "\n";
    std::string stations;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back(std::string("s").append(std::to_string(i)));
        stations += "station " + names.back() + at;
    }
    TempDir dir;
    const QString config = QString::fromStdString(dir.File("exporter.conf"));
    ASSERT_TRUE(WriteFile(config, QByteArray::fromStdString(stations)));
    ExporterRun exporter({"--config", config});
    ASSERT_NE(exporter.port, 0) << exporter.Log();
    const std::string self = std::string("127.0.0.1:") + std::to_string(exporter.port);
    // Builds the list in the order of the config file and leaves the choice of stations to
    // StationShard itself. A comma is due once json holds more than its opening bracket, so the
    // first station kept gets none even when earlier names were skipped.
    const auto expected = [&](const StationShard& shard, const std::string& address) {
        std::string json = "[";
        for (const std::string& name : names) {
            if (shard.Watches(name))
                json.append(json.size() > 1 ? "," : "").append(Group(address, name));
        }
        return json + "]";
    };

    // The config has no shard line yet, so the answer is compared with shard 1 of 1.
    const Answer all = Ask(exporter.port, "GET", "/sd");
    EXPECT_EQ(all.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(all.type, "application/json");
    EXPECT_EQ(all.body, expected({1, 1}, self));
    const Answer head = Ask(exporter.port, "HEAD", "/sd");
    EXPECT_EQ(head.status, "HTTP/1.1 200 OK");
    EXPECT_EQ(head.type, "application/json");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(Ask(exporter.port, "POST", "/sd").status, "HTTP/1.1 405 Method Not Allowed");
    EXPECT_NE(HttpGet(exporter.port, "/").value_or("").find("<a href=\"/sd\">"), std::string::npos);

    // The new text must be in the file before SIGHUP makes the collector read it again. The
    // stations stay the same; only the shard line is added.
    ASSERT_TRUE(WriteFile(config, QByteArray::fromStdString(stations + "shard 2/3\n")));
    ::kill(static_cast<pid_t>(exporter.process.process.processId()), SIGHUP);
    const std::string second = expected({2, 3}, self);
    // Were the two lists equal, the wait below would succeed on the old answer and prove no
    // reload.
    ASSERT_NE(second, expected({1, 1}, self));
    // The signal returns before the reload is done, so /sd is asked again until it changes or 10 s
    // pass.
    EXPECT_TRUE(WaitFor([&] { return HttpGet(exporter.port, "/sd") == second; }, 10000))
        << HttpGet(exporter.port, "/sd").value_or("") << "\n"
        << exporter.Log();

    // Starts from the file as rewritten, so shard 2/3 holds from the first answer on, with no
    // signal.
    ExporterRun named({"--config", config, "--sd.address", "collector.example:9731"});
    ASSERT_NE(named.port, 0) << named.Log();
    EXPECT_EQ(HttpGet(named.port, "/sd"), expected({2, 3}, "collector.example:9731"));
}

// Each station /sd lists answers its /probe, whatever its name's length.
TEST(ExporterDiscovery, EveryListedStationAnswersItsProbe) {
    QTcpSocket bound;  // a port where no station answers
    ASSERT_TRUE(bound.bind(QHostAddress::LocalHost, 0));
    const std::string at = std::string("=127.0.0.1:") + std::to_string(bound.localPort());
    // The shortest name and a very long one. Both are plain letters, so they go into the probe's
    // query without percent-encoding.
    const std::vector<std::string> names = {"s", std::string(300, 'n')};
    QStringList args;
    for (const std::string& name : names)
        args << "--station" << QString::fromStdString(name + at);
    ExporterRun exporter(args);
    ASSERT_NE(exporter.port, 0) << exporter.Log();
    const std::string self = std::string("127.0.0.1:") + std::to_string(exporter.port);
    EXPECT_EQ(HttpGet(exporter.port, "/sd"),
              std::string("[") + Group(self, names[0]) + "," + Group(self, names[1]) + "]");
    for (const std::string& name : names) {
        const Answer probe = Ask(exporter.port, "GET", "/probe?station=" + name);
        EXPECT_EQ(probe.status, "HTTP/1.1 200 OK") << name.size();
        // The station is down, which the probe reports as the value 0 in an ordinary 200 answer.
        EXPECT_NE(probe.body.find("kolt_station_up{station=\"" + name + "\"} 0"), std::string::npos)
            << probe.body;
    }
}

}  // namespace
}  // namespace kolt::test
