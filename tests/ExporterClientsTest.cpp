// The collector's HTTP side against clients that hold on to it: idle
// connections, slow readers, slow uploads, requests of forms it does not
// serve. A scrape is answered in time whatever another client does.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "ExporterOptions.h"
#include "support/QtLinkHarness.h"
#include "support/RawClient.h"
#include "support/Scrape.h"

namespace kolt::test {
namespace {

// A client address's share of the workers: all but a quarter unless told,
// none kept below 4 workers (0: any number).
TEST(ExporterClients, ShareOfOneClientAddress) {
    const struct {
        std::vector<std::string> args;
        int share;  // -1: refused
    } cases[] = {
        {{}, 12},
        {{"--web.max-connections", "2"}, 0},
        {{"--web.max-connections", "4"}, 3},
        {{"--web.max-connections", "1024"}, 768},
        {{"--web.max-connections-per-client", "5"}, 5},
        {{"--web.max-connections-per-client", "0"}, 0},
        {{"--web.max-connections-per-client", "-1"}, -1},
        {{"--web.max-connections-per-client", "1025"}, -1},
        {{"--web.max-connections-per-client", "x"}, -1},
    };
    for (const auto& c : cases) {
        ExporterOptions options;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--station", "a=127.0.0.1:1"});
        const std::string error = ParseExporterOptions(
            args, options, [](const std::string&, std::string&) { return false; });
        if (c.share < 0) {
            EXPECT_NE(error.find("--web.max-connections-per-client wants a number of 0..1024"),
                      std::string::npos)
                << c.args.back() << ": " << error;
            continue;
        }
        EXPECT_EQ(error, "") << c.args.size();
        EXPECT_EQ(options.ClientShare(), c.share) << (c.args.empty() ? "" : c.args.back());
    }
}

}  // namespace
}  // namespace kolt::test
