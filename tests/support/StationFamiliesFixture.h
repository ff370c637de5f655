// A station's records and what the family writers make of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MetricsText.h"
#include "StationFamilies.h"
#include "StationRecords.h"
#include "model/AlarmLegend.h"

namespace kolt::test {

constexpr uint64_t kLogin = 2;
constexpr int64_t kRaisedMs = 1'700'000'000'250;

// Counter i of a stream holds base + i; flags stand on LOS (4) and RSP (9).
inline void Report(StationRecords::Module& m, int index, uint64_t login, int base) {
    CStreamStatus& s = m.status.streams[index];
    s.noData = false;
    for (int i = 0; i < AlarmLegend::kRows; ++i)
        s.counters[i].value = base + i;
    s.counters[4].flag = s.counters[9].flag = true;
    m.reports[static_cast<size_t>(index)] = {kRaisedMs + index, login};
}

// Station "east", up in its second login. Module 3: stream 1 current,
// stream 2 reported in the first login only, stream 3 reported now and then
// marked without data, the others never reported. Module 7 has aged out
// with a stream reported in this login.
inline StationRecords Fixture() {
    StationRecords r;
    r.name = "east";
    r.phase = StationPhase::Connected;
    r.host = "10.0.0.5";
    r.port = 10001;
    r.counts.logins = kLogin;
    StationRecords::Module m3{CModuleStatus(3), {}, 0};
    Report(m3, 0, kLogin, 100);
    Report(m3, 1, kLogin - 1, 200);
    Report(m3, 2, kLogin, 300);
    m3.status.streams[2].noData = true;
    r.raised.Fold(3, 0, m3.status.streams[0], AlarmLegend::kRows, kRaisedMs);
    StationRecords::Module m7{CModuleStatus(7), {}, StationConversation::kAbsentAge};
    Report(m7, 0, kLogin, 700);
    r.modules.push_back(m3);
    r.modules.push_back(m7);
    return r;
}

struct Written {
    std::string text;
    std::map<std::string, std::string> types;  // by family
    std::map<std::string, std::string> helps;
    std::vector<std::pair<std::string, double>> samples;  // series with labels, in order
};

// Every station family of the records, as a scrape writes them.
inline Written Write(const StationRecords& records) {
    Written w;
    MetricsText out(
        [&](std::string_view part) {
            w.text.append(part);
            return true;
        },
        256);
    for (const StationFamily& f : StationFamilies()) {
        out.Family(f.name, f.help, f.type);
        f.Write(records, out);
    }
    EXPECT_TRUE(out.Finish());
    std::istringstream lines(w.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hash, kind, name, rest;
        if (line.rfind("# ", 0) == 0) {
            words >> hash >> kind >> name;
            std::getline(words >> std::ws, rest);
            (kind == "TYPE" ? w.types : w.helps)[name] = rest;
        } else {
            const size_t space = line.rfind(' ');
            w.samples.emplace_back(line.substr(0, space), std::stod(line.substr(space + 1)));
        }
    }
    return w;
}

inline std::string Stream(const char* family, int module, int stream, const std::string& labels) {
    std::string s = std::string(family) + "{station=\"east\",module=\"" + std::to_string(module) +
                    "\",stream=\"" + std::to_string(stream) + "\"";
    return s + (labels.empty() ? "" : "," + labels) + "}";
}

}  // namespace kolt::test
