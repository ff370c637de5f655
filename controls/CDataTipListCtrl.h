#pragma once

#include <QTableWidget>

namespace kolt {

// The profile list of the connection list dialog: a report list whose rows
// each carry a key of their owner's and a tip ("host:port") shown over any
// cell of the row; both travel with the row, so they stay right after sorting.
class CDataTipListCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CDataTipListCtrl(QWidget* parent = nullptr);

    void SetRowTip(int row, int key, const QString& tip);
    // The key given to the row, or -1.
    int RowKey(int row) const;

    // The tool under a point of the viewport: the row index + 1, or -1. Only
    // the visible page and the partly visible row below it are tested.
    int ToolHitTest(const QPoint& point) const;
    // The tip of the row of a tool id; empty for id 0 or no such row.
    QString TipText(int toolId) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QRect RowRect(int row) const;
};

}  // namespace kolt
