/*
 * Turns the current row of an SQLite statement into a LineEvent, checking the kind and the numbers
 * before it writes to the event. The last kind and station name are kept between calls, so rows
 * that repeat them cost no new lookup or text.
 */
#include "journal/EventRowReader.h"

#include <cstdint>
#include <limits>

#include "platform/TextCodec.h"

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

EventRowReader::Row EventRowReader::Read(LineEvent& e) {
    sqlite3_stmt* row = s.Get();
    const std::string_view kindName = Column(row, 2);
    // The outcome is kept with the name, so further rows of an unknown kind are refused without a
    // second lookup.
    if (kindName != lastKindName) {
        lastKindName.assign(kindName);
        knownKind = LineEventKindFromName(lastKindName, lastKind);
    }
    if (!knownKind)
        return Row::UnknownKind;
    // Every number an integer, the key's within an int.
    for (int i : {0, 3, 4, 5, 6, 7, 8}) {
        // SQLite would turn text or NULL into a number unasked, so the stored type is tested
        // before the value is read.
        if (sqlite3_column_type(row, i) != SQLITE_INTEGER)
            return Row::Malformed;
    }
    for (int i : {3, 4, 5}) {
        const int64_t v = s.Int(i);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return Row::Malformed;
    }
    e.kind = lastKind;
    const std::string_view name = Column(row, 1);
    // stationRead matters when the first row's name is empty: it equals the fresh rawStation, yet
    // station must still be made from it.
    if (!stationRead || rawStation != name) {
        stationRead = true;
        rawStation.assign(name);
        station = SharedText(TextCodec::ValidUtf8(rawStation));
    }
    e.timeMs = s.Int(0);
    e.station = station;
    e.module = static_cast<int>(s.Int(3));
    e.stream = static_cast<int>(s.Int(4));
    e.counter = static_cast<int>(s.Int(5));
    e.value = s.Int(6);
    e.delta = s.Int(7);
    e.durationMs = s.Int(8);
    if (handledAt >= 0) {
        // Texts few events have: none shared, none made when empty.
        if (const std::string_view who = Column(row, handledAt); !who.empty())
            e.operatorName = SharedText(TextCodec::ValidUtf8(std::string(who)));
        if (const std::string_view note = Column(row, handledAt + 1); !note.empty())
            e.note = SharedText(TextCodec::ValidUtf8(std::string(note)));
    }
    return Row::Event;
}

}  // namespace kolt
