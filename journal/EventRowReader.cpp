#include "journal/EventRowReader.h"

namespace kolt {

namespace {

std::string_view Column(sqlite3_stmt* row, int i) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(row, i));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(row, i)))
             : std::string_view();
}

}  // namespace

std::string EventRowReader::KindList(const std::vector<LineEventKind>& kinds) {
    std::string out;
    for (LineEventKind k : kinds)
        out += std::string(out.empty() ? "'" : ", '") + LineEventKindName(k) + "'";
    return out;
}

bool EventRowReader::Read(LineEvent& e) {
    sqlite3_stmt* row = s.Get();
    const std::string_view kindName = Column(row, 2);
    if (kindName != lastKindName) {
        lastKindName.assign(kindName);
        knownKind = LineEventKindFromName(lastKindName, lastKind);
    }
    if (!knownKind)
        return false;
    e.kind = lastKind;
    const std::string_view name = Column(row, 1);
    if (station.str() != name)
        station = SharedText(std::string(name));
    e.timeMs = s.Int(0);
    e.station = station;
    e.module = static_cast<int>(s.Int(3));
    e.stream = static_cast<int>(s.Int(4));
    e.counter = static_cast<int>(s.Int(5));
    e.value = s.Int(6);
    e.delta = s.Int(7);
    e.durationMs = s.Int(8);
    return true;
}

}  // namespace kolt
