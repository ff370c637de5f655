/*
 * Keeps a row's key and tip as item data on its column 0 cell, which is what lets both move with
 * the row. A tooltip event on the viewport is turned into a tool id by ToolHitTest, and TipText
 * turns the id back into the row's text.
 */
#include "controls/CDataTipListCtrl.h"

#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <algorithm>

namespace kolt {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kTipRole = Qt::UserRole + 2;

// The columns have the widths of the template's font; cells keep a margin of
// 1 pixel a side rather than 3, so that "Защищенное" fits its 80 pixels in
// our somewhat wider font.
class NarrowCellMargins : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Qt adds 1 to this metric to get an item's text margin, so 0 leaves the single pixel.
        return metric == PM_FocusFrameHMargin ? 0
                                              : QProxyStyle::pixelMetric(metric, option, widget);
    }
};
}  // namespace

CDataTipListCtrl::CDataTipListCtrl(QWidget* parent) : QTableWidget(parent) {
    auto* style = new NarrowCellMargins;
    // setStyle() takes no ownership; as a child, the style is deleted with the list.
    style->setParent(this);
    setStyle(style);
}

void CDataTipListCtrl::SetRowTip(int row, int key, const QString& tip) {
    // Column 0 must already have its item, or the key and tip are dropped without notice.
    if (QTableWidgetItem* cell = item(row, 0)) {
        cell->setData(kKeyRole, key);
        cell->setData(kTipRole, tip);
    }
}

int CDataTipListCtrl::RowKey(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    // An invalid variant tells a row without a key from one whose key is 0.
    const QVariant key = cell ? cell->data(kKeyRole) : QVariant();
    return key.isValid() ? key.toInt() : -1;
}

QRect CDataTipListCtrl::RowRect(int row) const {
    QRect area;
    for (int column = 0; column < columnCount(); ++column)
        area |= visualRect(model()->index(row, column));
    return area;
}

int CDataTipListCtrl::ToolHitTest(const QPoint& point) const {
    if (!viewport()->rect().contains(point) || rowCount() == 0)
        return -1;
    const int first = std::max(rowAt(0), 0);
    // At least 1, since a hidden row has height 0 and would divide by zero.
    const int height = std::max(rowHeight(first), 1);
    // With first 3, a page of 100 pixels and rows of 20, last is 8; it may equal rowCount(), hence
    // the test in the loop.
    const int last = std::min(first + viewport()->height() / height, rowCount());
    for (int i = first; i <= last; ++i) {
        if (i < rowCount() && RowRect(i).contains(point))
            return i + 1;
    }
    return -1;
}

QString CDataTipListCtrl::TipText(int toolId) const {
    const QTableWidgetItem* cell = toolId > 0 ? item(toolId - 1, 0) : nullptr;
    return cell ? cell->data(kTipRole).toString() : QString();
}

bool CDataTipListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTableWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int id = ToolHitTest(help->pos());
    if (id > 0) {
        QToolTip::showText(help->globalPos(), TipText(id), viewport(), RowRect(id - 1));
    } else {
        QToolTip::hideText();
    }
    return true;
}

}  // namespace kolt
