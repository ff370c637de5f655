/*
 * Turns the web configuration's YAML text into a WebConfig and checks passwords against its bcrypt
 * hashes. Parse counts the documents, then walks the top mapping and fills a local config, which
 * replaces the caller's only when every key has passed. The first problem ends it with an error
 * text, and exceptions from the YAML library, wrong value types included, become such a text too.
 * CheckPassword works on a single hash and needs no parsed config.
 */
#include "WebConfig.h"

#include <crypt.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// rfind from position 0 can match only at the start, so this is a prefix test.
bool IsBcrypt(const std::string& hash) {
    for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
        if (hash.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// bcrypt's own base 64.
constexpr char kBcryptDigits[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// With folder "/etc/web", "server.crt" becomes "/etc/web/server.crt". An empty path stays empty
// rather than turning into the folder, so that Parse still sees it as not given.
std::string Path(const YAML::Node& node, const std::string& folder) {
    const std::string path = node.as<std::string>();
    return path.empty() || path[0] == '/' || folder.empty() ? path : folder + "/" + path;
}

// TLS 1.2 is the floor: older versions are not offered at all.
bool MinVersion(const YAML::Node& node, bool& tls13Only) {
    const std::string version = node.as<std::string>();
    if (version != "TLS12" && version != "TLS13")
        return false;
    tls13Only = version == "TLS13";
    return true;
}

// The documents of a YAML text, counted up to kMaxDocuments: the parser's
// own loop over every document never ends on some malformed texts (",").
constexpr size_t kMaxDocuments = 2;

// The parser reports what it reads to a handler; for counting, only its return value matters, so
// every event is dropped.
class IgnoreEvents : public YAML::EventHandler {
public:
    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override {}
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {}
    void OnSequenceEnd() override {}
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {}
    void OnMapEnd() override {}
};

// Stops at two, which is enough to tell one document from several. Malformed text can throw here,
// so Parse calls it inside its try block.
size_t CountDocuments(const std::string& text) {
    std::istringstream in(text);
    YAML::Parser parser(in);
    IgnoreEvents ignore;
    size_t documents = 0;
    while (documents < kMaxDocuments && parser.HandleNextDocument(ignore))
        ++documents;
    return documents;
}

}  // namespace

std::string WebConfig::Parse(const std::string& text, const std::string& folder, WebConfig& out) {
    WebConfig config;
    try {
        // A second document would go unread, with whatever it asks for.
        const size_t documents = CountDocuments(text);
        if (documents > 1)
            return tx::kWebConfigDocuments;
        const YAML::Node root = documents == 0 ? YAML::Node() : YAML::Load(text);
        // An empty text or a null document is no error, and leaves out as the caller passed it.
        if (root.IsNull())
            return {};
        if (!root.IsMap())
            return "the web configuration is not a YAML mapping";
        for (const auto& item : root) {
            const std::string key = item.first.as<std::string>();
            const YAML::Node& value = item.second;
            if (key == "tls_server_config") {
                if (!value.IsMap())
                    return "tls_server_config is not a mapping";
                for (const auto& tls : value) {
                    const std::string name = tls.first.as<std::string>();
                    if (name == "cert_file")
                        config.certFile = Path(tls.second, folder);
                    else if (name == "key_file")
                        config.keyFile = Path(tls.second, folder);
                    else if (name != "min_version")
                        return "tls_server_config: " + name + " is not supported";
                    else if (!MinVersion(tls.second, config.tls13Only))
                        return "tls_server_config: min_version " + tls.second.as<std::string>() +
                               " is not supported (TLS12, TLS13)";
                }
                // Checked after the loop, since the keys may come in any order; an empty mapping
                // fails here too.
                if (config.certFile.empty() || config.keyFile.empty())
                    return "tls_server_config needs both cert_file and key_file";
            } else if (key == "basic_auth_users") {
                // A key with nothing under it is null in YAML and means no users; the loop then
                // has no rounds.
                if (!value.IsMap() && !value.IsNull())
                    return "basic_auth_users is not a mapping";
                for (const auto& user : value) {
                    const std::string name = user.first.as<std::string>();
                    const std::string hash = user.second.as<std::string>();
                    // Basic authentication splits name and password at the first colon, so a name
                    // containing one could not be matched.
                    if (name.empty() || name.find(':') != std::string::npos)
                        return "basic_auth_users: \"" + name + "\" is not a user name";
                    if (!IsBcrypt(hash))
                        return "basic_auth_users: " + name + ": not a bcrypt hash";
                    const int cost = BcryptCost(hash);
                    // Tested before the range, so that -1 is reported as a malformed hash and not
                    // as a cost that is too low.
                    if (cost < 0)
                        return TextCodec::Format(tx::kBcryptMalformed, name.c_str());
                    if (cost < kMinBcryptCost || cost > kMaxBcryptCost)
                        return TextCodec::Format(tx::kBcryptCost, name.c_str(), cost,
                                                 kMinBcryptCost, kMaxBcryptCost);
                    config.users[name] = hash;
                }
            } else {
                return key + " is not supported";
            }
        }
    } catch (const YAML::Exception& e) {
        return std::string("not YAML: ") + e.what();
    }
    out = std::move(config);
    return {};
}

int WebConfig::BcryptCost(const std::string& hash) {
    // The length is tested before any character is indexed. The casts matter because isdigit is
    // undefined for negative values.
    if (!IsBcrypt(hash) || hash.size() != kBcryptLength || !std::isdigit(uint8_t(hash[4])) ||
        !std::isdigit(uint8_t(hash[5])) || hash[6] != '$' ||
        hash.find_first_not_of(kBcryptDigits, 7) != std::string::npos)
        return -1;
    // "$2y$12$" and the rest gives 1 * 10 + 2 = 12.
    return (hash[4] - '0') * 10 + (hash[5] - '0');
}

bool WebConfig::CheckPassword(const std::string& hash, const std::string& password) {
    if (!IsBcrypt(hash))
        return false;
    // make_unique zeroes the structure, which crypt_r needs before its first use.
    auto data = std::make_unique<crypt_data>();  // some 32 KB: not on a worker's stack
    // The stored hash serves as the setting: crypt_r takes the salt and cost from it, and the
    // right password gives the same string again. Failure shows as null or a result starting with
    // '*'.
    const char* result = crypt_r(password.c_str(), hash.c_str(), data.get());
    // Equal lengths are established first, so memcmp stays within both strings.
    return result != nullptr && result[0] != '*' && std::strlen(result) == hash.size() &&
           std::memcmp(result, hash.data(), hash.size()) == 0;
}

}  // namespace kolt
