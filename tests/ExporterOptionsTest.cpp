// The collector's command line, configuration file and password files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ExporterOptions.h"

namespace kolt::test {
namespace {

// Gives ParseExporterOptions argument lists, with the config files served from a map through the
// FileReader callback instead of the disk. An empty result means the options were accepted, and
// anything else is the error text. Accepted command lines come first, then a table of refused
// ones, matched by a part of their message.
TEST(ExporterOptions, CommandLineAndConfigFile) {
    const std::map<std::string, std::string> files = {
        {"good.conf",
         "# two stations\nstation east=10.0.0.5:10001\nstation west=w.example:10002  # comment\n"
         "password-file west=/etc/kolt/west.pw\nlisten 0.0.0.0:9731\nprobe-only\n"},
        {"nested.conf", "config good.conf\n"},
        {"extra.conf", "station a=h:1 b=h:2\n"},
    };
    // False stands for a file that cannot be read, which is how missing.conf gets its error below.
    const FileReader read = [&](const std::string& path, std::string& text) {
        auto it = files.find(path);
        if (it == files.end())
            return false;
        text = it->second;
        return true;
    };
    ExporterOptions o;
    // Stations from the file and the command line add up: east and west from good.conf, then x,
    // make three. --station=x=h:1 also shows that only the first '=' ends the option's name.
    ASSERT_EQ(
        ParseExporterOptions({"--config", "good.conf", "--station=x=h:1", "--profiles"}, o, read),
        "");
    ASSERT_EQ(o.stations.size(), 3u);
    EXPECT_EQ(o.stations[1].name, "west");
    EXPECT_EQ(o.stations[1].host, "w.example");
    EXPECT_EQ(o.stations[1].port, 10002);
    // The password file is tied to its station by name, so west gets it and east, listed first,
    // stays without one.
    EXPECT_EQ(o.stations[1].passwordFile, "/etc/kolt/west.pw");
    EXPECT_EQ(o.stations[0].passwordFile, "");
    EXPECT_EQ(o.listen, "0.0.0.0:9731");
    EXPECT_TRUE(o.profiles);
    EXPECT_TRUE(o.probeOnly);
    // A fresh object, so no value of the parse above can pass for a default.
    ExporterOptions defaults;
    EXPECT_EQ(ParseExporterOptions({}, defaults, read), "");
    EXPECT_EQ(defaults.listen, "127.0.0.1:9731") << "loopback by default";
    EXPECT_FALSE(defaults.probeOnly);
    // Port 0 is accepted for listening, while the table below refuses it for a station (a=h:0).
    ExporterOptions six;
    EXPECT_EQ(ParseExporterOptions({"--listen", "[::1]:0"}, six, read), "");
    EXPECT_EQ(six.listen, "[::1]:0");

    const struct {
        std::vector<std::string> args;
        const char* error;  // a part of the message
    } refused[] = {
        {{"--password", "123456"}, "never given on the command line"},
        {{"--password=123456"}, "never given on the command line"},
        {{"--station", "a=h:0"}, "NAME=HOST:PORT"},
        {{"--station", "a=h:65536"}, "NAME=HOST:PORT"},
        {{"--station", "a=h"}, "NAME=HOST:PORT"},
        {{"--station", "a b=h:1"}, "NAME=HOST:PORT"},
        {{"--station", "a\n=h:1"}, "NAME=HOST:PORT"},
        {{"--station", "=h:1"}, "NAME=HOST:PORT"},
        {{"--station"}, "needs a value"},
        {{"--station", "a=h:1", "--station", "a=g:2"}, "named twice"},
        {{"--password-file", "b=/f"}, "names no station"},
        {{"--listen", "nowhere"}, "ADDRESS:PORT"},
        {{"--listen", "::1:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[::1:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[]:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[::1]x:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--listen", "[[::1]]:9731"}, "[IPV6-ADDRESS]:PORT"},
        {{"--web.max-connections", "1"}, "2..1024"},
        {{"--web.max-connections", "lots"}, "2..1024"},
        {{"--verbose"}, "unknown option"},
        {{"east=h:1"}, "unexpected argument"},
        {{"--probe-only", "east=h:1"}, "unexpected argument"},
        {{"--config", "missing.conf"}, "cannot read"},
        {{"--config", "nested.conf"}, "cannot name another"},
        {{"--config", "extra.conf"}, "extra.conf:1: one value per line"},
    };
    for (const auto& c : refused) {
        ExporterOptions out;
        const std::string error = ParseExporterOptions(c.args, out, read);
        // Each row needs at least one argument, since the failure text reads args[0].
        EXPECT_NE(error.find(c.error), std::string::npos) << c.args[0] << ": " << error;
    }
}

// Only the first line counts, without its LF or CRLF, and it must have six characters: five, seven
// or none are refused.
TEST(ExporterOptions, PasswordFileText) {
    const struct {
        const char* text;
        const char* password;  // null: refused
    } cases[] = {
        {"123456\n", "123456"}, {"123456\r\nignored\n", "123456"},
        {"123456", "123456"},   {"12345\n", nullptr},
        {"1234567\n", nullptr}, {"", nullptr},
    };
    for (const auto& c : cases) {
        // A marker value, to show that a refused text leaves the caller's password as it was.
        std::string password = "unchanged";
        const std::string error = StationPasswordFromText(c.text, password);
        if (c.password) {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(password, c.password);
        } else {
            EXPECT_NE(error, "") << c.text;
            EXPECT_EQ(password, "unchanged");
        }
    }
    std::string host;
    int port = 0;
    // With true as the last argument a bare IPv6 host passes, split at the last colon: ::1:80
    // gives ::1. An empty host is refused even so.
    EXPECT_TRUE(ParseHostPort("::1:80", host, port, true));
    EXPECT_EQ(host, "::1");
    EXPECT_FALSE(ParseHostPort(":80", host, port, true));
    EXPECT_FALSE(ParseHostPort("h:-1", host, port, false));
}

}  // namespace
}  // namespace kolt::test
