#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/LineEvent.h"

namespace kolt {

class JournalStore;

// The reading of the journal a timeline needs: the events of a span, after
// the state the span begins in.
class JournalTimeline {
public:
    // A station without start records before a span is looked back into
    // this far for the state the span begins in.
    static constexpr int64_t kLegacyLookbackMs = 7 * 86400000LL;

    // What a timeline of [fromMs, toMs] needs, oldest first: the events of
    // the span but counter drops and resets, after the state it begins in
    // (the last alarm event of each counter and the module, link and run
    // events since the last start of a run before it). An empty station or
    // a module below 0: any; the station's own events go with a module's.
    // False when the file could not be read.
    static bool Read(const JournalStore& store, int64_t fromMs, int64_t toMs,
                     const std::string& station, int module, std::vector<LineEvent>& out);

    // Of each module the state before fromMs names (as Read gives it for
    // a span from fromMs), the highest stream it names, 0 for none; the
    // station's own events name none. False when the file could not be read.
    static bool NamedBefore(const JournalStore& store, int64_t fromMs, const std::string& station,
                            std::map<int, int>& highest);

    // The kinds of the events Read gives of a span, as an SQL list: all but
    // counter drops and resets, which a timeline passes over.
    static const std::string& SpanKindList();

    // The stations the journal names, by name as the file holds them;
    // false when the file could not be read.
    static bool Stations(const JournalStore& store, std::vector<std::string>& out);

private:
    static constexpr int64_t kIdUnknown = -1;
    // The id of the last row of the event's kind, key and time.
    static bool IdOf(const JournalStore& store, const LineEvent& e, int64_t& id);
    struct StateKinds {
        std::vector<LineEventKind> opening, kinds;
    };
    // The kinds whose last event before a span holds a state of it.
    static const std::vector<StateKinds>& States();
    // A run's events after its stop record, before the span (a clock set
    // back, a journal without start records): the first of them, as the
    // station's own, for the run that took up again then; out and ids as
    // ReadLastOfEach leaves them.
    static bool ReadRunningAgain(const JournalStore& store, int64_t fromMs,
                                 std::vector<LineEvent>& out, std::vector<int64_t>& ids);
    // Where the state of a span from fromMs is looked for from: the last
    // start of a run before it, or kLegacyLookbackMs before it.
    static bool Lookback(const JournalStore& store, int64_t fromMs, const std::string& station,
                         int64_t& out);
    // Of each key (station, module, stream, counter) that has an event of
    // an opening kind, its last event of the kinds before toMs, where that
    // is at fromMs or later: its key, kind and time (its numbers may be
    // left out), and in ids the row's id where two kinds' last events
    // share a time (kIdUnknown elsewhere); station empty, module below 0:
    // any.
    static bool ReadLastOfEach(const JournalStore& store, const std::vector<LineEventKind>& opening,
                               const std::vector<LineEventKind>& kinds, int64_t fromMs,
                               int64_t toMs, const std::string& station, int module,
                               std::vector<LineEvent>& out, std::vector<int64_t>& ids);
};

}  // namespace kolt
