#include "controls/CDataTipListCtrl.h"

#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <algorithm>

#include "platform/Cp1251.h"
#include "resources/Texts.h"

namespace kolt {

namespace {
constexpr int kProfileRole = Qt::UserRole + 1;

// The columns have the widths of the template's font; cells keep a margin of
// 1 pixel a side rather than 3, so that "Защищенное" fits its 80 pixels in
// our somewhat wider font.
class NarrowCellMargins : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        return metric == PM_FocusFrameHMargin ? 0
                                              : QProxyStyle::pixelMetric(metric, option, widget);
    }
};
}  // namespace

CDataTipListCtrl::CDataTipListCtrl(QWidget* parent) : QTableWidget(parent) {
    auto* style = new NarrowCellMargins;
    style->setParent(this);
    setStyle(style);
}

void CDataTipListCtrl::SetRowProfile(int row, const ConnectionProfile* profile) {
    if (QTableWidgetItem* cell = item(row, 0))
        cell->setData(kProfileRole, QVariant::fromValue(reinterpret_cast<quintptr>(profile)));
}

const ConnectionProfile* CDataTipListCtrl::RowProfile(int row) const {
    const QTableWidgetItem* cell = item(row, 0);
    return cell ? reinterpret_cast<const ConnectionProfile*>(
                      cell->data(kProfileRole).value<quintptr>())
                : nullptr;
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
    const int height = std::max(rowHeight(first), 1);
    const int last = std::min(first + viewport()->height() / height, rowCount());
    for (int i = first; i <= last; ++i) {
        if (i < rowCount() && RowRect(i).contains(point))
            return i + 1;
    }
    return -1;
}

QString CDataTipListCtrl::TipText(int toolId) const {
    const ConnectionProfile* profile = toolId > 0 ? RowProfile(toolId - 1) : nullptr;
    if (profile == nullptr)
        return QString();
    return QString::asprintf(texts::kDataTipFormat, Cp1251ToUtf8(profile->host).c_str(),
                             static_cast<int>(static_cast<int32_t>(profile->port)));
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
