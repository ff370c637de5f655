#pragma once

#include <QPointer>

namespace kolt {

class CModuleStatus;
class ExListCtrl;
class ExTabCtrl;
class StationReply;

// The station's modules as the window shows them: a tab each on the strip,
// the counters of the one on show in the grid. It takes what the
// conversation reports of them; the records are the strip's.
class ModuleView {
public:
    // The grid gets its counters' captions and the caption width kept for
    // the user; a tab chosen shows its module.
    ModuleView(ExTabCtrl* tabs, ExListCtrl* grid);

    // Until Close.
    bool Open() const { return !tabs.isNull() && !grid.isNull(); }
    CModuleStatus* TabModule(int tabIndex) const;
    CModuleStatus* Selected() const;
    // The next (+1) or previous (-1) module tab, round the strip.
    void Switch(int step);
    // The tab chosen: its module in the grid.
    void TabChanged(int index);

    void Announced(CModuleStatus& module);
    // A reply folded into the module: the grid when it shows that module,
    // the strip's colours.
    void Data(const CModuleStatus& module, const StationReply& reply, bool lastReportedMoved);
    // Modules that fell silent turn black at once.
    void Polled();
    // Old data is drawn greyed.
    void SetStale(bool stale);
    // Deletes the grid, the strip and the records.
    void Close();

private:
    QPointer<ExTabCtrl> tabs;
    QPointer<ExListCtrl> grid;
};

}  // namespace kolt
