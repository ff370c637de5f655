/*
 * Couples a tab strip and a grid so that the grid shows the module whose tab is current. Tab
 * changes arrive by signal, while announcements, replies and polls come in as calls that refresh
 * the grid or recolour the strip. Both widgets are held through QPointer, so once Close has
 * deleted them the guarded methods do nothing; Announced and Data have no such guard and must come
 * before Close.
 */
#include "monitor/ModuleView.h"

#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/UserSettings.h"
#include "link/StationReply.h"
#include "model/AlarmLegend.h"
#include "model/CModuleStatus.h"
#include "monitor/MonitorTrace.h"
#include "resources/Texts.h"

namespace kolt {

namespace {
constexpr char kCaptionWidthKey[] = "Grid/CaptionWidth";
}  // namespace

ModuleView::ModuleView(ExTabCtrl* tabs, ExListCtrl* grid) : tabs(tabs), grid(grid) {
    QStringList captions;
    for (int i = 0; i < AlarmLegend::kRows; ++i)
        captions << QString::fromUtf8(AlarmLegend::Caption(i));
    grid->InsertCaptionColumn(captions);
    // The flag tells a missing or non-numeric setting from a stored 0. The width is applied before
    // the signal is connected, so loading it does not write it back.
    bool widthRead = false;
    const int captionWidth = UserSettings::Open()->value(kCaptionWidthKey).toInt(&widthRead);
    grid->SetCaptionWidth(widthRead ? captionWidth : ExListCtrl::kCaptionColumnWidth);
    QObject::connect(grid, &ExListCtrl::CaptionWidthChanged, grid,
                     [](int width) { UserSettings::Open()->setValue(kCaptionWidthKey, width); });
    // With the grid as context object, deleting the grid also ends this connection.
    QObject::connect(tabs, &QTabBar::currentChanged, grid,
                     [this](int index) { TabChanged(index); });
}

CModuleStatus* ModuleView::TabModule(int tabIndex) const {
    return tabs ? tabs->GetTabModule(tabIndex) : nullptr;
}

CModuleStatus* ModuleView::Selected() const {
    return tabs ? tabs->GetSelectedModule() : nullptr;
}

void ModuleView::Switch(int step) {
    if (!tabs || tabs->count() == 0)
        return;
    const int n = tabs->count();
    // Adding n before the second remainder keeps a backward step non-negative: with 4 tabs, index
    // 0 and step -1 give (-1 + 4) % 4 = 3.
    tabs->setCurrentIndex(((tabs->currentIndex() + step) % n + n) % n);
}

void ModuleView::TabChanged(int index) {
    if (grid)
        grid->ShowModule(TabModule(index));
}

void ModuleView::Announced(CModuleStatus& module) {
    if (tabs->AddModuleTab(module))
        grid->ShowModule(&module);
    MonitorTrace(QString("tab: ") +
                 QString::asprintf(texts::kModuleTabFormat, module.moduleNumber));
    tabs->UpdateLooks();
}

void ModuleView::Data(const CModuleStatus& module, const StationReply& reply,
                      bool lastReportedMoved) {
    if (reply.Count() != 0 && Selected() == &module) {
        const int columns = grid->columnCount();
        grid->Refresh();
        // Traced only when the column count changes; the caption column is not a stream, so 5
        // columns are reported as 4 streams.
        if (grid->columnCount() != columns) {
            MonitorTrace(QString("grid: M.%1, %2 streams")
                             .arg(module.moduleNumber)
                             .arg(grid->columnCount() - 1));
        }
    }
    if (lastReportedMoved)
        tabs->repaint();
    // A module that regains its data changes colour now, not at some later repaint.
    tabs->UpdateLooks();
}

void ModuleView::Polled() {
    if (grid)
        grid->UpdateLooks();
    if (tabs)
        tabs->UpdateLooks();
}

void ModuleView::SetStale(bool stale) {
    if (grid)
        grid->SetStale(stale);
    if (tabs)
        tabs->SetStale(stale);
}

void ModuleView::Close() {
    if (grid) {
        // The grid lets go of its module before DeleteModules runs, so it never holds a deleted
        // record.
        grid->ShowModule(nullptr);
        delete grid;
    }
    if (tabs) {
        tabs->DeleteModules();
        delete tabs;
    }
}

}  // namespace kolt
