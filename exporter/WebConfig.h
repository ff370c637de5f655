#pragma once

#include <map>
#include <string>

namespace kolt {

// The HTTP server's web configuration file, in the YAML form the
// Prometheus exporters share:
//   tls_server_config:
//     cert_file: server.crt
//     key_file: server.key
//     min_version: TLS13          # TLS12 (the default) or TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...        # a bcrypt hash
// Relative paths are taken from the file's folder.
struct WebConfig {
    std::string certFile;  // both empty: plain HTTP
    std::string keyFile;
    bool tls13Only = false;                    // min_version TLS13; else TLS 1.2 and later
    std::map<std::string, std::string> users;  // name -> bcrypt hash; empty: no authentication

    // The costs a hash may have: below the floor a password falls too
    // easily; past the cap each check takes seconds of a core.
    static constexpr int kMinBcryptCost = 10;
    static constexpr int kMaxBcryptCost = 14;
    // A bcrypt hash: "$2a$", "$2b$" or "$2y$", two cost digits, "$", 22
    // characters of salt and 31 of hash.
    static constexpr size_t kBcryptLength = 60;

    bool Tls() const { return !certFile.empty(); }

    // Reads the file's text; the error, empty on success. A key it does not
    // know is an error, so that a misspelt one does not leave a server open.
    static std::string Parse(const std::string& text, const std::string& folder, WebConfig& out);

    // True when password matches the bcrypt hash (the system's crypt).
    static bool CheckPassword(const std::string& hash, const std::string& password);
    // A well-formed hash's cost; -1 for anything else.
    static int BcryptCost(const std::string& hash);
};

}  // namespace kolt
