/*
 * Presents the standing alarms as a table whose rows are a copy of the list's keys, taken at the
 * last Refresh. Between refreshes the order and number of rows stay fixed, as Qt's model contract
 * needs, while data looks each key up in the list and formats the alarm as it is now. Refresh
 * picks the lightest signal that fits: changed data, a changed layout or a full reset.
 */
#include "monitor/StandingAlarmsModel.h"

#include <iterator>

#include "model/AlarmLegend.h"
#include "model/JournalFormat.h"
#include "model/StandingAlarms.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// The header texts are indexed by column and the state texts by AlarmState, so a missing text
// stops the build. The second check takes Shelved to be the last state.
static_assert(std::size(texts::kStandingAlarmsColumns) == StandingAlarmsModel::kColumns);
static_assert(std::size(texts::kAlarmStates) == static_cast<int>(AlarmState::Shelved) + 1);

QString ModuleName(int module) {
    return QString::asprintf(texts::kModuleTabFormat, module);
}

// A counter without a caption gives empty text, since a std::string must not be built from a null
// pointer. A source outside the four cases falls through to an empty string.
QString AlarmText(const StandingAlarm& a) {
    switch (a.key.source) {
        case AlarmSource::Counter:
            return U(AlarmLegend::Caption(a.key.counter) ? AlarmLegend::Caption(a.key.counter)
                                                         : "");
        case AlarmSource::Module:
            return QString::asprintf(texts::kModuleSilentAlarmFormat,
                                     ModuleName(a.key.module).toUtf8().constData());
        case AlarmSource::Link:
            return QString::fromUtf8(texts::kLinkLostAlarm);
        case AlarmSource::Flood:
            return QString::asprintf(texts::kFloodAlarmFormat, a.floodCount);
    }
    return {};
}

}  // namespace

StandingAlarmsModel::StandingAlarmsModel(const StandingAlarms& list, Clock clock, QObject* parent)
    : QAbstractTableModel(parent), list(list), clock(std::move(clock)) {
    Refresh();
}

void StandingAlarmsModel::Refresh() {
    const auto& rows = list.Rows();
    // Rows added or dropped are not tracked one by one: a reset drops the views' selection, and
    // StandingAlarmsDlg::Refresh selects the alarm again.
    if (rows.size() != keys.size()) {
        beginResetModel();
        keys.clear();
        keys.reserve(rows.size());
        for (const StandingAlarm* a : rows)
            keys.push_back(a->key);
        endResetModel();
        return;
    }
    // Finds the first row whose alarm differs. Keys A, B, C against A, C, B stop at 1, so only
    // rows 1 and 2 are rewritten.
    size_t moved = 0;
    while (moved < rows.size() && rows[moved]->key == keys[moved])
        ++moved;
    if (moved == rows.size()) {
        // How long each stands grows with the time: every shown row again.
        if (!keys.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1), {Qt::DisplayRole});
        return;
    }
    // As many rows, some in other places: the selection follows its alarm.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal above, as views may store persistent indexes in answer to it. The
    // keys are noted in held before they are overwritten; in the example an index on B moves from
    // row 1 to row 2.
    const QModelIndexList before = persistentIndexList();
    std::vector<AlarmKey> held;
    for (const QModelIndex& i : before)
        held.push_back(keys[static_cast<size_t>(i.row())]);
    for (size_t r = moved; r < rows.size(); ++r)
        keys[r] = rows[r]->key;
    QModelIndexList after;
    for (size_t i = 0; i < held.size(); ++i) {
        // Searches the new order. An alarm replaced by another in a list of the same length is no
        // longer found, and its index becomes invalid.
        const int row = RowOf(held[i]);
        after << (row >= 0 ? index(row, before[static_cast<qsizetype>(i)].column())
                           : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<AlarmKey> StandingAlarmsModel::KeyAt(int row) const {
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return keys[static_cast<size_t>(row)];
}

int StandingAlarmsModel::RowOf(const AlarmKey& key) const {
    for (size_t r = 0; r < keys.size(); ++r) {
        if (keys[r] == key)
            return static_cast<int>(r);
    }
    return -1;
}

int StandingAlarmsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(keys.size());
}

int StandingAlarmsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant StandingAlarmsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    // The list as it stands; a row it no longer has until the next refresh
    // is shown empty.
    const StandingAlarm* a = list.Find(keys[static_cast<size_t>(index.row())]);
    return a ? Cell(*a, index.column()) : QString();
}

QVariant StandingAlarmsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(texts::kStandingAlarmsColumns[section]);
}

QString StandingAlarmsModel::Cell(const StandingAlarm& a, int column) const {
    switch (column) {
        // The module is shown from 0 up and the stream from 1 up; a key outside those ranges
        // leaves the cell blank.
        case kModule:
            return a.key.module >= 0 ? ModuleName(a.key.module) : QString();
        case kStream:
            return a.key.stream > 0 ? QString::number(a.key.stream) : QString();
        case kAlarm:
            return AlarmText(a);
        case kState: {
            QString state = QString::fromUtf8(texts::kAlarmStates[static_cast<int>(a.state)]);
            if (!a.current)
                state += QString::fromUtf8(texts::kAlarmNotCurrent);
            return state;
        }
        case kSince:
            return U(JournalFormat::LocalTime(a.sinceMs));
        // Worked out from the clock at each call, so Refresh need only announce a change for it to
        // grow.
        case kDuration:
            return U(JournalFormat::Duration(a.DurationMs(clock())));
        case kRaises:
            return QString::number(a.raises);
        case kAcknowledged:
            if (a.state == AlarmState::Shelved)
                return QString::asprintf(texts::kAlarmShelvedUntilFormat, a.shelvedBy.c_str(),
                                         JournalFormat::LocalTime(a.shelvedUntilMs).c_str());
            if (a.state == AlarmState::Acknowledged)
                return QString::asprintf(texts::kAlarmHandledFormat, a.acknowledgedBy.c_str(),
                                         JournalFormat::LocalTime(a.acknowledgedMs).c_str());
            return {};
        // The reason for shelving while shelved, the note while acknowledged; in other states
        // blank, even if the alarm still holds a text.
        case kNote:
            if (a.state == AlarmState::Shelved)
                return U(a.shelveReason);
            return a.state == AlarmState::Acknowledged ? U(a.note) : QString();
        default:
            return {};
    }
}

}  // namespace kolt
