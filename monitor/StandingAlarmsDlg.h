#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "model/StandingAlarm.h"
#include "monitor/StandingAlarmsModel.h"

class QTableView;

namespace kolt {

class StandingAlarms;

// The standing-alarm list's window: a row per alarm that is not gone, as the list
// orders them (unacknowledged first, then the latest raise first). Enter or a
// double click on a row jumps to its stream in the main window; Ctrl+K
// acknowledges the selected alarm, Ctrl+Shift+K all of them; "Отложить"
// shelves the selected one for 1, 4, 8 or 12 hours.
class StandingAlarmsDlg : public QDialog {
public:
    static constexpr int kTableId = 1201;
    static constexpr char kAcknowledgeKeyName[] = "acknowledge";
    static constexpr char kAcknowledgeAllKeyName[] = "acknowledgeAll";
    static constexpr int kShelveId = 1202;  // its menu's items: "shelve<hours>"
    using enum StandingAlarmsModel::Column;
    using Clock = StandingAlarmsModel::Clock;
    using Jump = std::function<void(const AlarmKey&)>;
    using Acknowledge = std::function<void(std::optional<AlarmKey> key)>;  // none: all
    using Shelve = std::function<void(const AlarmKey& key, int hours)>;

    StandingAlarmsDlg(const StandingAlarms& list, Clock clock, Jump jump, Acknowledge acknowledge,
                      Shelve shelve, QWidget* parent);
    // The rows as the list stands now.
    void Refresh();
    std::optional<AlarmKey> Selected() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void JumpTo(int row);

    Jump jump;
    Acknowledge acknowledge;
    Shelve shelve;
    StandingAlarmsModel* rows = nullptr;
    QTableView* table = nullptr;
};

}  // namespace kolt
