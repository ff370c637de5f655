#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

#include "monitor/Attention.h"

class QPushButton;
class QWidget;

namespace kolt {

class CModuleStatus;
class ExListCtrl;
class ExTabCtrl;

// The streams in alarm as the window shows them: the alarm line (its button
// names them and jumps to the next one), and a new alarm brought to an
// engineer who looks elsewhere. It reads the alarms from the tab strip's
// modules; the marks on the tabs are the strip's own.
class AlarmNavigator {
public:
    // A stream in alarm: its module and its stream index.
    using AlarmStream = std::pair<const CModuleStatus*, int>;
    // A stream's place: its tab and its stream index.
    using Place = std::pair<int, int>;

    // The next alarm from anywhere in the window, whatever the keyboard's
    // layout (the line's accelerator needs the Cyrillic one).
    static constexpr Qt::Key kNextAlarmKey = Qt::Key_F8;

    // The window asked for attention and given the key, the strip and the
    // grid of its modules, the alarm line; soundOn says whether a new alarm
    // sounds.
    AlarmNavigator(QWidget& window, ExTabCtrl* tabs, ExListCtrl* grid, QPushButton* line,
                   std::function<bool()> soundOn);

    // The streams in alarm, in tab order.
    std::vector<AlarmStream> Streams() const;
    // Of places in tab order, the first after the one on show (stream -1:
    // before the module's first), round the list; none for an empty list.
    static size_t NextAfter(const std::vector<Place>& alarms, Place shown);
    // Puts the next stream in alarm after the one the grid is on on show;
    // false when there is none.
    bool JumpToNext();
    // Whether every standing alarm is acknowledged: the line is then amber.
    void SetAllSeenSource(std::function<bool()> source) { allSeen = std::move(source); }
    // Shows a module's stream (1..16; none: the tab alone) with the cell of
    // row selected, in front; false for a module without a tab.
    bool ShowStream(int moduleNumber, int stream, int row);
    // The alarm line's text, tip and state for the alarms now.
    void ShowLine();
    // A tab's mark changed: a new alarm while the window is not active asks
    // for attention, and sounds.
    void OnMark(int moduleNumber, int alarms, int before);

    int AttentionRequests() const { return attention.Requests(); }
    int Sounds() const { return attention.Sounds(); }

private:
    int TabOf(const CModuleStatus* module) const;

    QWidget& window;
    // The strip and the grid go at the window's clean-up, before it.
    QPointer<ExTabCtrl> tabs;
    QPointer<ExListCtrl> grid;
    QPointer<QPushButton> line;
    Attention attention;
    std::function<bool()> allSeen;
};

}  // namespace kolt
