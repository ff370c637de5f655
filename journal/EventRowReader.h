#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/LineEvent.h"
#include "platform/SqliteSupport.h"

namespace kolt {

// Events read from the journal's rows, row by row, without a copy of the
// texts that repeat: the station's name shared by its rows, the kind looked
// up once a change. The one home of the columns a read selects and of the
// kinds' names as SQL.
class EventRowReader {
public:
    // The columns Read expects, in its order.
    static constexpr char kColumns[] =
        "time_ms, station, kind, module, stream, counter, value, delta, duration_ms";
    static constexpr int kColumnCount = [] {
        int n = 1;
        for (char c : std::string_view(kColumns))
            n += c == ',' ? 1 : 0;
        return n;
    }();
    // Who handled an alarm and the note, where a file keeps them; a read
    // names them after its other columns.
    static constexpr char kHandledColumns[] = ", operator, note";
    // The kinds' names as an SQL list: "'a', 'b'".
    static std::string KindList(const std::vector<LineEventKind>& kinds);

    enum class Row {
        Event,
        UnknownKind,  // one of a later version
        Malformed,    // a number out of its range, or not a number
    };

    // handledAt: where the row holds kHandledColumns, -1: nowhere.
    explicit EventRowReader(SqliteStatement& s, int handledAt = -1) : s(s), handledAt(handledAt) {}
    // The current row's event from the columns of kColumns (and of
    // kHandledColumns at handledAt). A station's name comes as valid UTF-8,
    // whatever the file holds.
    Row Read(LineEvent& e);

private:
    SqliteStatement& s;
    int handledAt;
    std::string rawStation;  // as the file holds it
    bool stationRead = false;
    SharedText station;
    std::string lastKindName = "\x01";  // no kind's
    LineEventKind lastKind = LineEventKind::CountersReset;
    bool knownKind = false;
};

}  // namespace kolt
