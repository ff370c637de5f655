#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <vector>

#include "model/StandingAlarm.h"

namespace kolt {

class StandingAlarms;

// The standing-alarm list as a table, in the list's order: a cell's text is
// made when it is shown, so a long list costs only its visible rows.
class StandingAlarmsModel : public QAbstractTableModel {
public:
    enum Column {
        kModule,
        kStream,
        kAlarm,
        kState,
        kSince,
        kDuration,
        kRaises,
        kAcknowledged,
        kNote,
        kColumns
    };
    using Clock = std::function<int64_t()>;

    StandingAlarmsModel(const StandingAlarms& list, Clock clock, QObject* parent);

    // Follows the list: the same alarms in the same order change in place,
    // others make the table anew.
    void Refresh();
    // The alarm of a row, and the row of an alarm (-1: not listed).
    std::optional<AlarmKey> KeyAt(int row) const;
    int RowOf(const AlarmKey& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString Cell(const StandingAlarm& a, int column) const;

    const StandingAlarms& list;
    Clock clock;
    std::vector<AlarmKey> keys;  // by row, as last refreshed
};

}  // namespace kolt
