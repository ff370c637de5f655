#pragma once

#include <string>

#include "MetricsText.h"

namespace kolt {

// The collector's own series: kolt_exporter_build_info and the standard
// process_* figures of this process.
class ProcessCollector {
public:
    ProcessCollector(std::string version, std::string revision)
        : version(std::move(version)), revision(std::move(revision)) {}
    void Write(MetricsText& out) const;

private:
    std::string version;
    std::string revision;
};

}  // namespace kolt
