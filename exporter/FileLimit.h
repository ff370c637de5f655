#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ExporterOptions.h"

namespace kolt {

// The process's limit of open files and what the stations take of it: each
// station's link (a secured one also its access manager's), the HTTP
// server's connections and the process's own files.
class FileLimit {
public:
    // The process's own: standard streams, the event loop, the store, the
    // TLS files, the access manager's ORB.
    static constexpr uint64_t kProcessFiles = 64;

    // Raises the soft limit to the hard one (where the service manager
    // lets it); the soft limit now.
    static uint64_t Raise();
    // How many of these stations, first to last, fit in the limit beside
    // an HTTP server of that many descriptors.
    static size_t StationsThatFit(const std::vector<StationEntry>& stations, uint64_t limit,
                                  uint64_t httpFiles);
};

}  // namespace kolt
