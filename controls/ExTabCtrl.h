#pragma once

#include <QColor>
#include <QTabBar>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/CModuleStatus.h"

class QPainter;

namespace kolt {

// The module tab strip: one tab per module, captioned "M.<n>", in ascending
// module order, each carrying its CModuleStatus: one the strip owns, or one
// its owner keeps alive while the tab exists.
// Each tab is painted by the module's state: bold white on black without a
// live stream, bold red on yellow for the last reported module, else black
// on the platform's own background; all of them greyed while the data is
// old. Over that, a module with streams in alarm carries a red bar and their
// count; once every alarm of it is acknowledged the bar is amber, and one
// whose alarms cleared unacknowledged keeps a red bar with "!". The current
// tab shows keyboard focus.
class ExTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit ExTabCtrl(QWidget* parent = nullptr);
    ~ExTabCtrl() override;

    // While the data is old (the link is down) every tab is drawn greyed.
    void SetStale(bool stale);
    bool Stale() const { return stale; }

    // Where the strip reads the last reported module when it paints.
    void SetLastReportedSource(std::function<int()> source) { lastReported = std::move(source); }

    CModuleStatus* FindModule(int moduleNumber) const;
    // Inserts before the first tab with a greater number (signed), else at
    // the end; true when the strip now holds exactly one tab.
    bool AddModuleTab(int moduleNumber);
    bool AddModuleTab(CModuleStatus& module);
    CModuleStatus* GetTabModule(int tabIndex) const;
    CModuleStatus* GetSelectedModule() const { return GetTabModule(currentIndex()); }
    // Removes the tabs and deletes the records the strip owns.
    void DeleteModules();

    // Whether a module's standing alarms were seen: none stand, all are
    // acknowledged, or some are not (also cleared ones).
    enum class AlarmSeen { None, Seen, Unseen };
    // Where the strip reads it; without, a module's streams in alarm are unseen.
    void SetAlarmSeenSource(std::function<AlarmSeen(int moduleNumber)> source) {
        alarmSeen = std::move(source);
    }

    // The colours a tab is painted with; no fill means the platform's own.
    // alarms: its module's streams in alarm, marked when above 0 or while
    // some of its alarms are unseen.
    struct TabLook {
        bool bold;
        QColor text;
        std::optional<QColor> fill;
        int alarms = 0;
        AlarmSeen seen = AlarmSeen::None;
        bool operator==(const TabLook&) const = default;
    };
    TabLook LookOf(int tabIndex) const;

    // Repaints at once every tab whose colours changed since it was last
    // repainted (a module without live streams, or newly reported last, or
    // its alarm mark); reports each change of a mark.
    void UpdateLooks();
    // The alarm mark of a module as last reported by UpdateLooks.
    int MarkedAlarms(const CModuleStatus* module) const;

signals:
    // A module's count of streams in alarm changed from before (0: the mark
    // is gone).
    void AlarmMarkChanged(int moduleNumber, int alarms, int before);

public:
    // The colours a tab was last repainted with (none before its first), and
    // how many tab repaints UpdateLooks has requested so far.
    std::optional<TabLook> ShownLook(int tabIndex) const;
    int LookRepaints() const { return lookRepaints; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PaintAlarmMark(QPainter& painter, const QRect& content, const TabLook& look) const;
    std::function<int()> lastReported;
    std::function<AlarmSeen(int)> alarmSeen;
    std::vector<std::unique_ptr<CModuleStatus>> records;
    std::map<const CModuleStatus*, TabLook> shown;  // by record: tabs move on insertion
    std::map<const CModuleStatus*, int> marked;
    int lookRepaints = 0;
    bool stale = false;
};

}  // namespace kolt
