#include "TlsLibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// The program's path, from the kernel: wherever it was started from.
std::string ExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return {};
    path.resize(static_cast<size_t>(n));
    return path;
}

// The program is in PREFIX/bin, the libraries in PREFIX/KOLT_EXPORTER_LIB_DIR,
// in the build tree as when installed.
std::string Folder() {
    const std::string exe = ExecutablePath();
    const size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/../" +
           KOLT_EXPORTER_LIB_DIR;
}

}  // namespace

std::string TlsLibraries::Load() {
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    if (loaded)
        return {};
    const std::string folder = Folder();
    // libcrypto first: libssl.so.3 needs it. Local: the server finds them by
    // their sonames, nothing else binds to their names.
    for (const char* name : {"libcrypto.so", "libssl.so"}) {
        const std::string path = folder + "/" + name;
        if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            const char* why = ::dlerror();
            return TextCodec::Format(tx::kTlsLibraryFailed, path.c_str(), why ? why : "");
        }
    }
    loaded = true;
    return {};
}

}  // namespace kolt
