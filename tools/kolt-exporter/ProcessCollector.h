#pragma once

#include <prometheus/collectable.h>

#include <string>

namespace kolt {

// The collector's own series: kolt_exporter_build_info and the standard
// process_* figures of this process.
class ProcessCollector : public prometheus::Collectable {
public:
    ProcessCollector(std::string version, std::string revision)
        : version(std::move(version)), revision(std::move(revision)) {}
    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    std::string version;
    std::string revision;
};

}  // namespace kolt
