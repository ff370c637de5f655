#pragma once

#include <string>

namespace kolt {

// The server's certificate and key as the HTTP server takes them: one PEM
// file. It lives in memory (memfd), never on a disk, and is named by its
// /proc/self/fd path until this object goes.
class TlsCertificate {
public:
    TlsCertificate() = default;
    ~TlsCertificate();
    TlsCertificate(const TlsCertificate&) = delete;
    TlsCertificate& operator=(const TlsCertificate&) = delete;

    // The certificate (with its chain) and then the key; the error, empty on
    // success.
    std::string Join(const std::string& certFile, const std::string& keyFile);
    const std::string& Path() const { return path; }

private:
    int fd = -1;
    std::string path;
};

}  // namespace kolt
