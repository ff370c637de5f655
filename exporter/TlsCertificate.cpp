/*
 * Joins a certificate file and a key file into one in-memory file, which the HTTP server can open
 * by path for as long as this object holds the descriptor.
 */
#include "TlsCertificate.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/PrivateFile.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// A certificate chain or a key is some kilobytes: past this a file is no
// PEM of ours.
constexpr size_t kPemMaxBytes = 1 << 20;

// Asks for one byte past the limit: a text of 1048577 bytes shows the file is too large, while
// exactly 1048576 passes.
std::string ReadPem(const std::string& file, std::string& text) {
    switch (ReadFileStart(file, kPemMaxBytes + 1, text)) {
        case FileStart::Read:
            if (text.size() > kPemMaxBytes)
                return TextCodec::Format(tx::kTlsFileProblem, file.c_str(), tx::kTlsFileTooLarge);
            return {};
        case FileStart::NotRegular:
            return TextCodec::Format(tx::kTlsFileProblem, file.c_str(),
                                     tx::kPasswordFileNotRegular);
        case FileStart::Unreadable:
            break;
    }
    return TextCodec::Format(tx::kTlsFileProblem, file.c_str(), tx::kPasswordFileUnreadable);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may take only part of the text, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

TlsCertificate::~TlsCertificate() {
    if (fd >= 0)
        ::close(fd);
}

std::string TlsCertificate::Join(const std::string& certFile, const std::string& keyFile) {
    std::string cert, key;
    if (std::string error = ReadPem(certFile, cert); !error.empty())
        return error;
    if (std::string error = ReadPem(keyFile, key); !error.empty())
        return error;
    fd = ::memfd_create("kolt-exporter-tls", MFD_CLOEXEC);
    // The newline keeps the key's BEGIN line apart from a certificate file that ends without one.
    if (fd < 0 || !WriteAll(fd, cert + "\n" + key))
        return tx::kTlsMemoryFailed;
    // Set only on success, so Path() stays empty after a failed first Join.
    path = "/proc/self/fd/" + std::to_string(fd);
    return {};
}

}  // namespace kolt
