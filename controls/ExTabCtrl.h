#pragma once

#include <QTabBar>
#include <functional>
#include <memory>
#include <vector>

#include "model/CModuleStatus.h"

namespace kolt {

// The module tab strip: one tab per module, captioned "M.<n>", in ascending
// module order, each carrying its CModuleStatus, which the strip owns.
// Each tab is painted by the module's state: bold white on black without a
// live stream, bold red on yellow for the last reported module, else black
// on the platform's own background.
class ExTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit ExTabCtrl(QWidget* parent = nullptr);
    ~ExTabCtrl() override;

    // Where the strip reads the last reported module when it paints.
    void SetLastReportedSource(std::function<int()> source) { lastReported = std::move(source); }

    CModuleStatus* FindModule(int moduleNumber) const;
    // Inserts before the first tab with a greater number (signed), else at
    // the end; true when the strip now holds exactly one tab.
    bool AddModuleTab(int moduleNumber);
    CModuleStatus* GetTabModule(int tabIndex) const;
    CModuleStatus* GetSelectedModule() const { return GetTabModule(currentIndex()); }
    // Deletes every tab's record and the tabs.
    void DeleteModules();

    // The colours a tab is painted with; no fill means the platform's own.
    struct TabLook {
        bool bold;
        QColor text;
        std::optional<QColor> fill;
    };
    TabLook LookOf(int tabIndex) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize tabSizeHint(int index) const override;

private:
    std::function<int()> lastReported;
    std::vector<std::unique_ptr<CModuleStatus>> records;
};

}  // namespace kolt
