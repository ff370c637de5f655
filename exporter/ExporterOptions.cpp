/*
 * Turns command-line arguments, and the config file they may name, into ExporterOptions.
 * ParseExporterOptions splits each argument into a name and a value and hands them to
 * Parser::Option, which Parser::Config also calls for the lines of a file, so both sources obey
 * the same checks. Functions that report errors return a message, empty on success, and parsing
 * stops at the first one. Finish must run last, since it matches password files with stations that
 * may have been named later.
 */
#include "ExporterOptions.h"

#include <algorithm>
#include <sstream>
#include <string_view>

#include "StationFamilies.h"
#include "link/LinkProtocol.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

bool ValidName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

// ADDRESS:PORT, an IPv6 address in brackets: [::1]:9731. The host is a
// name or an address, nothing a URL or a target list would read otherwise.
bool ListenAddress(const std::string& text, bool nonZero) {
    std::string host;
    int port = 0;
    if (!ParseHostPort(text, host, port, nonZero))
        return false;
    const bool bracketed = host.front() == '[';
    // ParseHostPort lets no empty host through, so front() above is valid. A lone "[" gives an
    // empty inner part here and fails the size test below.
    const std::string_view inner =
        bracketed ? std::string_view(host).substr(1, host.size() - 2) : std::string_view(host);
    const bool hostCharacters = std::all_of(inner.begin(), inner.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || (bracketed && (c == ':' || c == '%'));
    });
    // Without brackets a colon in the host is refused: "::1:9731" splits at its last colon into
    // host "::1", which does not pass, while "[::1]:9731" does.
    return hostCharacters && (bracketed ? host.size() >= 3 && host.back() == ']'
                                        : host.find_first_of("[]:") == std::string::npos);
}

// NAME=VALUE, with a valid name.
bool SplitAssignment(const std::string& text, std::string& name, std::string& value) {
    // Only the first '=' separates, so a value may contain others: "a=b=c" gives name "a" and
    // value "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    return ValidName(name) && !value.empty();
}

struct Parser {
    ExporterOptions& out;
    const FileReader& readFile;
    std::vector<std::pair<std::string, std::string>> passwordFiles;
    int configDepth = 0;

    // Applies one option, its name given without dashes. A null value means none was given;
    // options that need one must test for that before they dereference it. Options holding a
    // single value overwrite an earlier setting, so the last occurrence wins, whether from the
    // command line or a config file.
    std::string Option(const std::string& name, const std::string* value) {
        const auto needs = [&]() -> std::string {
            return value == nullptr ? "--" + name + " needs a value" : std::string();
        };
        if (name == "help") {
            out.help = true;
        } else if (name == "profiles") {
            out.profiles = true;
        } else if (name == "probe-only") {
            out.probeOnly = true;
        } else if (name == "listen") {
            if (auto e = needs(); !e.empty())
                return e;
            // Port 0 is accepted here, unlike in --sd.address, which demands 1..65535.
            if (!ListenAddress(*value, false))
                return "--listen wants ADDRESS:PORT or [IPV6-ADDRESS]:PORT, not \"" + *value + "\"";
            out.listen = *value;
        } else if (name == "sd.address") {
            if (auto e = needs(); !e.empty())
                return e;
            if (!ListenAddress(*value, true))
                return "--sd.address wants HOST:PORT or [IPV6-ADDRESS]:PORT (PORT 1..65535), "
                       "not \"" +
                       *value + "\"";
            out.sdAddress = *value;
        } else if (name == "shard") {
            if (auto e = needs(); !e.empty())
                return e;
            if (!StationShard::Parse(*value, out.shard))
                return "--shard wants K/N, K of 1..N, N of 1.." +
                       std::to_string(StationShard::kMaxCount) + ", not \"" + *value + "\"";
        } else if (name == "web.max-connections") {
            if (auto e = needs(); !e.empty())
                return e;
            if (!TextCodec::ParseNumber(*value, 2, ExporterOptions::kMaxConnectionsLimit,
                                        out.maxConnections)) {
                return "--web.max-connections wants a number of 2.." +
                       std::to_string(ExporterOptions::kMaxConnectionsLimit) + ", not \"" + *value +
                       "\"";
            }
        } else if (name == "web.max-connections-per-client") {
            if (auto e = needs(); !e.empty())
                return e;
            if (!TextCodec::ParseNumber(*value, 0, ExporterOptions::kMaxConnectionsLimit,
                                        out.maxConnectionsPerClient)) {
                return "--web.max-connections-per-client wants a number of 0.." +
                       std::to_string(ExporterOptions::kMaxConnectionsLimit) + ", not \"" + *value +
                       "\"";
            }
        } else if (name == "station") {
            if (auto e = needs(); !e.empty())
                return e;
            StationEntry entry;
            std::string where;
            // The order matters: SplitAssignment fills in the text that ParseHostPort then reads.
            if (!SplitAssignment(*value, entry.name, where) ||
                !ParseHostPort(where, entry.host, entry.port, true)) {
                return "--station wants NAME=HOST:PORT (NAME of letters, digits, '_', '.', "
                       "'-'), not \"" +
                       *value + "\"";
            }
            // Stations from the command line and from config files gather in one list, so a name
            // repeated across the two is refused as well.
            for (const auto& s : out.stations) {
                if (s.name == entry.name)
                    return "station \"" + entry.name + "\" is named twice";
            }
            out.stations.push_back(entry);
        } else if (name == "password-file") {
            if (auto e = needs(); !e.empty())
                return e;
            std::string station, path;
            if (!SplitAssignment(*value, station, path))
                return "--password-file wants NAME=FILE, not \"" + *value + "\"";
            // Held back until Finish, so that --password-file may come before the --station it
            // belongs to.
            passwordFiles.emplace_back(station, path);
        } else if (name == "web.config.file") {
            if (auto e = needs(); !e.empty())
                return e;
            out.webConfigFile = *value;
        } else if (name == "no-family") {
            if (auto e = needs(); !e.empty())
                return e;
            if (!IsStationFamily(*value))
                return TextCodec::Format(texts::exporter::kNoSuchFamily, value->c_str());
            out.disabledFamilies.insert(*value);
        } else if (name == "config") {
            if (auto e = needs(); !e.empty())
                return e;
            return Config(*value);
        } else {
            return "unknown option --" + name;
        }
        return {};
    }

    // Reads the file in place, at the point where --config stands: options after it on the command
    // line override its single values, and it overrides those before it. The depth refuses
    // nesting, yet several --config arguments in a row work, as it returns to 0 after each file
    // that succeeds.
    std::string Config(const std::string& path) {
        if (configDepth > 0)
            return "a config file cannot name another (" + path + ")";
        std::string text;
        if (!readFile(path, text))
            return "cannot read the config file " + path;
        ++configDepth;
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            // A '#' starts a comment wherever it stands, even inside a word, so no value in a
            // config file can contain one.
            if (const size_t hash = line.find('#'); hash != std::string::npos)
                line.erase(hash);
            std::istringstream words(line);
            std::string name, value, extra;
            if (!(words >> name))
                continue;
            // Words are split at white space, so a value cannot hold a blank. A name alone passes
            // null to Option: "listen" on the third line of a.conf gives "a.conf:3: --listen needs
            // a value".
            const bool hasValue = static_cast<bool>(words >> value);
            if (words >> extra)
                return path + ":" + std::to_string(number) + ": one value per line";
            const std::string error = Option(name, hasValue ? &value : nullptr);
            if (!error.empty())
                return path + ":" + std::to_string(number) + ": " + error;
        }
        --configDepth;
        return {};
    }

    // Runs once all options are in. When a station has two password files, the later one replaces
    // the earlier.
    std::string Finish() {
        for (const auto& file : passwordFiles) {
            const std::string& station = file.first;
            const std::string& path = file.second;
            auto it = std::find_if(out.stations.begin(), out.stations.end(),
                                   [&](const StationEntry& s) { return s.name == station; });
            if (it == out.stations.end())
                return "--password-file names no station \"" + station + "\"";
            it->passwordFile = path;
        }
        return {};
    }
};

}  // namespace

// Splits at the last colon, which leaves those of a bracketed IPv6 address in the host:
// "[::1]:9731" gives "[::1]" and 9731, brackets kept. An empty host is refused, and on failure
// host and port stay unchanged.
bool ParseHostPort(const std::string& text, std::string& host, int& port, bool nonZero) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    int value = 0;
    if (!TextCodec::ParseNumber(text.substr(colon + 1), nonZero ? 1 : 0, 65535, value))
        return false;
    host = text.substr(0, colon);
    port = value;
    return true;
}

// On an error, out keeps whatever the earlier arguments had set, so callers must check the
// returned text before using it.
std::string ParseExporterOptions(const std::vector<std::string>& args, ExporterOptions& out,
                                 const FileReader& readFile) {
    Parser parser{out, readFile, {}, 0};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A bare "--" is too short to name an option and is refused too.
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            return "unexpected argument \"" + arg + "\"";
        std::string name = arg.substr(2);
        std::string inlineValue;
        bool hasInline = false;
        // The first '=' ends the name: "--station=a=h:1" gives "station" and the value "a=h:1".
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.erase(eq);
            hasInline = true;
        }
        // Flags do not consume the argument after them. Other options without an inline value take
        // the next one whatever it looks like, even if it starts with "--".
        const bool takesValue = name != "help" && name != "profiles" && name != "probe-only";
        const std::string* value = nullptr;
        if (hasInline) {
            value = &inlineValue;
        } else if (takesValue && i + 1 < args.size()) {
            value = &args[++i];
        }
        // Caught before Option so that the message can point to the file instead; it does not
        // repeat the value given.
        if (name == "password") {
            return "a station password is never given on the command line: use "
                   "--password-file NAME=FILE";
        }
        const std::string error = parser.Option(name, takesValue ? value : nullptr);
        if (!error.empty())
            return error;
    }
    return parser.Finish();
}

// Only the first line counts, with or without a line end; one trailing '\r' is dropped so that
// files with CRLF line ends work. Blanks are kept and count towards the exact length. The password
// is left unchanged on failure.
std::string StationPasswordFromText(const std::string& text, std::string& password) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() != static_cast<size_t>(protocol::kPasswordLength)) {
        return "the password file must hold the " + std::to_string(protocol::kPasswordLength) +
               "-character station password on its first line";
    }
    password = line;
    return {};
}

}  // namespace kolt
