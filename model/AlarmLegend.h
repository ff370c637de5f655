#pragma once

#include <iterator>
#include <string_view>

#include "link/LinkProtocol.h"
#include "resources/Texts.h"

namespace kolt {

// What a counter row counts. Every kind but Traffic counts errors, whose
// growth is an event; "FISU Count" grows on every reply of a working stream.
enum class CounterKind { AlarmEvents, Slips, Errors, Traffic };

// A counter row of the status grid, the one description every user reads.
struct CounterRow {
    const char* caption;      // the grid's legend, UTF-8
    const char* shortName;    // Latin, from the caption's register names (both where it has two)
    const char* metricLabel;  // the collector's label value of the row
    CounterKind kind;
    const char* direction = nullptr;  // slips: the collector's labels of the slip
    const char* sign = nullptr;
};

// The rows in row order: row i shows counter word i of each stream.
inline constexpr CounterRow kCounterRows[] = {
    {texts::kAlarmLegend[0], "NMF", "nmf", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[1], "RRA", "rra", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[2], "LFA", "lfa", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[3], "AIS", "ais", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[4], "LOS", "los", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[5], "RDO/TS16LFA", "rdo_ts16lfa", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[6], "XDU/TS16AIS", "xdu_ts16ais", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[7], "RRES/TS16LOS", "rres_ts16los", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[8], "XRES/TS16RA", "xres_ts16ra", CounterKind::AlarmEvents},
    {texts::kAlarmLegend[9], "RSP", "rsp", CounterKind::Slips, "receive", "positive"},
    {texts::kAlarmLegend[10], "RSN", "rsn", CounterKind::Slips, "receive", "negative"},
    {texts::kAlarmLegend[11], "XSN", "xsn", CounterKind::Slips, "transmit", "negative"},
    {texts::kAlarmLegend[12], "XSP", "xsp", CounterKind::Slips, "transmit", "positive"},
    {texts::kAlarmLegend[13], "RR_ERR1", "rr_err1", CounterKind::Errors},
    {texts::kAlarmLegend[14], "RR_ERR2", "rr_err2", CounterKind::Errors},
    {texts::kAlarmLegend[15], "FISU", "fisu", CounterKind::Traffic},
    {texts::kAlarmLegend[16], "MCI", "mci", CounterKind::Errors},
    {texts::kAlarmLegend[17], "NO_READY", "no_ready", CounterKind::Errors},
    {texts::kAlarmLegend[18], "BF", "bf", CounterKind::Errors},
    {texts::kAlarmLegend[19], "OIL", "oil", CounterKind::Errors},
};

// The 20 rows of the status grid, as the model and its users ask for them.
struct AlarmLegend {
    static constexpr int kRows = protocol::kCountersPerStream;
    static_assert(std::size(texts::kAlarmLegend) == kRows, "a caption for every counter");
    static_assert(std::size(kCounterRows) == kRows, "a row for every counter");
    static_assert(
        [] {
            for (const CounterRow& row : kCounterRows) {
                if (!row.caption || !row.shortName || !row.metricLabel ||
                    (row.kind == CounterKind::Slips) != (row.direction && row.sign))
                    return false;
            }
            return true;
        }(),
        "every row names itself, and a slip its direction and sign");

    // Row i, or null outside 0..19.
    static constexpr const CounterRow* Row(int i) {
        return i >= 0 && i < kRows ? &kCounterRows[i] : nullptr;
    }
    // Caption of row i, or null outside 0..19.
    static constexpr const char* Caption(int i) { return Row(i) ? Row(i)->caption : nullptr; }
    // The short Latin name of row i, or null outside 0..19.
    static constexpr const char* ShortName(int i) { return Row(i) ? Row(i)->shortName : nullptr; }
    // Whether row i counts errors; false outside 0..19.
    static constexpr bool CountsErrors(int i) {
        return Row(i) && Row(i)->kind != CounterKind::Traffic;
    }
    // Whether row i counts an alarm of the line itself (remote alarm, loss of
    // alignment, alarm indication, loss of signal): its growth is an alarm
    // also when its flag reads clear at both ends, one that came and went
    // between two replies.
    static constexpr bool CountsLineAlarms(int i) {
        for (const char* name : {"RRA", "LFA", "AIS", "LOS"}) {
            if (Row(i) && std::string_view(Row(i)->shortName) == name)
                return true;
        }
        return false;
    }
    // The row of a short name; a name that no row has does not compile.
    static consteval int RowNamed(std::string_view shortName) {
        for (int i = 0; i < kRows; ++i) {
            if (shortName == kCounterRows[i].shortName)
                return i;
        }
        throw "no counter row of that short name";
    }
};

}  // namespace kolt
