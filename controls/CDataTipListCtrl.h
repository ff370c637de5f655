#pragma once

#include <QTableWidget>

#include "connections/ConnectionProfile.h"

namespace kolt {

// The profile list of the connection list dialog: a report list whose rows
// each carry their profile, with a tip "host:port" over any row, found
// through the row's own profile so that it stays right after sorting.
class CDataTipListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CDataTipListCtrl(QWidget* parent = nullptr);

    void SetRowProfile(int row, const ConnectionProfile* profile);
    const ConnectionProfile* RowProfile(int row) const;

    // The tool under a point of the viewport: the row index + 1, or -1. Only
    // the visible page and the partly visible row below it are tested.
    int ToolHitTest(const QPoint& point) const;
    // "host:port" of the row of a tool id; empty for id 0 or no such row.
    QString TipText(int toolId) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QRect RowRect(int row) const;
};

}  // namespace kolt
