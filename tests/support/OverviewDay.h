// A day of line events the overview tests share, and the journal they are written to.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <vector>

#include "journal/JournalOverview.h"
#include "journal/JournalStore.h"
#include "model/LineEvent.h"

namespace kolt::test {

using K = LineEventKind;
using S = OverviewState;
constexpr int64_t kSec = 1000;
constexpr int64_t kMin = 60 * kSec;
constexpr int64_t kDay18 = 1797552000000;  // 2026-12-18 00:00:00 UTC

constexpr char kStation[] = "Дежурный";

constexpr int64_t T(int h, int m, int s = 0) {
    return kDay18 + h * 60 * kMin + m * kMin + s * kSec;
}

inline LineEvent Ev(int64_t t, K kind, int module = -1, int stream = -1, int counter = -1) {
    LineEvent e;
    e.timeMs = t;
    e.station = kStation;
    e.kind = kind;
    e.module = module;
    e.stream = stream;
    e.counter = counter;
    return e;
}

inline void WriteJournal(const QString& path, const std::vector<LineEvent>& events) {
    JournalStore journal(path.toStdString());
    ASSERT_EQ(journal.Open(), JournalStore::Status::Ok);
    ASSERT_TRUE(journal.Append(events));
}

inline int RowOf(const JournalOverview& map, int module, int stream) {
    for (size_t i = 0; i < map.Rows().size(); ++i) {
        if (map.Rows()[i].module == module && map.Rows()[i].stream == stream)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace kolt::test
