/*
 * Shows one module's counters as a table and colours them by the state of each stream. ShowModule
 * stores the record, Refresh fits the number of stream columns to it, and UpdateCells writes the
 * changed texts and ends in UpdateLooks, which requests repaints where the colours differ. The
 * delegate then asks LookOf again while painting, so the cached looks only decide what to repaint,
 * never what is drawn. Stream s, counted from 0, sits in column s + 1 throughout.
 */
#include "controls/ExListCtrl.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "controls/StatusColours.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

// Room left and right of a cell's text, in pixels.
constexpr int kCellTextMargin = 2;

// A number in groups of three digits: 1 865 073.
QString Grouped(int64_t value) {
    // The sign is taken off first, so that grouping counts digits only.
    const QString digits = QString::number(value < 0 ? -value : value);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // For 1865073, seven digits, the separator falls before i = 1 and i = 4, where six and
        // three digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QString::fromUtf8(texts::kDigitGroupSeparator);
        out += digits[i];
    }
    return value < 0 ? '-' + out : out;
}

// Paints each cell with the colours the grid chooses for it.
class CellDelegate : public QStyledItemDelegate {
public:
    // The grid is also the parent, so it deletes the delegate.
    explicit CellDelegate(ExListCtrl* grid) : QStyledItemDelegate(grid), grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ExListCtrl::CellLook look = grid->LookOf(index.row(), index.column());
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // A cell with a fill is painted wholly here, without the style, so the selection highlight
        // cannot hide its status colour. Cells without a fill go to the base class below.
        if (look.background) {
            painter->fillRect(opt.rect, *look.background);
            const QRect room = opt.rect.adjusted(kCellTextMargin, 0, -kCellTextMargin, 0);
            const TextFit::Fitted fitted = TextFit::Fit(opt.text, opt.font, room.width());
            // Records what Fit chose, for Drawn to report.
            grid->NoteDrawn(index.row(), index.column(), fitted);
            painter->save();
            painter->setClipRect(opt.rect);
            painter->setFont(fitted.font);
            painter->setPen(look.text);
            painter->drawText(room, Qt::AlignCenter, fitted.text);
            if (index == grid->currentIndex()) {
                // The cursor's cell, framed inside over its colours.
                const QColor frame = opt.palette.color(
                    grid->hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
                const QRect r = opt.rect;
                const int w = ExListCtrl::kCursorFrameWidth;
                painter->fillRect(QRect(r.left(), r.top(), r.width(), w), frame);
                // QRect::bottom() is the last row inside the rectangle, hence the + 1: in a cell
                // 20 high from 0, bottom() is 19 and the 2-pixel strip starts at 18.
                painter->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), frame);
                painter->fillRect(QRect(r.left(), r.top(), w, r.height()), frame);
                painter->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), frame);
            }
            painter->restore();
            return;
        }
        // A selected cell keeps the palette's highlighted text colour, which belongs to the
        // highlight behind it.
        if (!(opt.state & QStyle::State_Selected)) {
            opt.palette.setColor(QPalette::Text, look.text);
        }
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    ExListCtrl* grid;
};

}  // namespace

ExListCtrl::ExListCtrl(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new CellDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    // The floor FitRows uses when the window is too low to share out its height.
    leastRowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(leastRowHeight);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(1);
    // Always shown, so the width StreamColumnWidth sets aside for the bar stays right whether or
    // not the rows overflow.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only section 0 is acted on. FitStreamColumns resizes the other sections, which brings the
    // signal back here; ignoring those calls ends the recursion.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int width) {
                if (section == 0) {
                    FitStreamColumns();
                    emit CaptionWidthChanged(width);
                }
            });
}

void ExListCtrl::InsertCaptionColumn(const QStringList& captions) {
    setColumnCount(1);
    auto* header = new QTableWidgetItem(QString());
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(0, header);
    setColumnWidth(0, kCaptionColumnWidth);
    // Overrides the Fixed mode of the constructor for this section alone, and can do so only once
    // the column exists.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    setRowCount(static_cast<int>(captions.size()));
    for (int r = 0; r < captions.size(); ++r) {
        auto* item = new QTableWidgetItem(captions[r]);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setToolTip(captions[r]);  // the column is narrower than most captions
        setItem(r, 0, item);
    }
}

void ExListCtrl::SetCaptionWidth(int width) {
    // Before InsertCaptionColumn there is no column to size, and the width is ignored.
    if (columnCount() > 0)
        setColumnWidth(0, std::clamp(width, kMinCaptionWidth, kMaxCaptionWidth));
}

void ExListCtrl::SetStale(bool value) {
    if (stale == value)
        return;
    stale = value;
    UpdateLooks();
    // UpdateLooks leaves column 0 out, so the captions need a repaint request of their own to turn
    // grey or back.
    QRect captions;
    for (int row = 0; row < rowCount(); ++row)
        captions |= visualRect(model()->index(row, 0));
    viewport()->update(captions);
}

int ExListCtrl::ClientWidth() const {
    // Includes the vertical scroll bar, unlike the viewport's width; StreamColumnWidth subtracts
    // the bar itself.
    return contentsRect().width();
}

int ExListCtrl::ScrollBarWidth() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void ExListCtrl::WriteCell(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    // An item is made at the first write and reused later, so its alignment is set once.
    if (cell == nullptr) {
        cell = new QTableWidgetItem(text);
        cell->setTextAlignment(Qt::AlignCenter);
        setItem(row, column, cell);
    } else {
        cell->setText(text);
    }
}

void ExListCtrl::ShowModule(const CModuleStatus* record) {
    // Only the pointer is kept: the record must outlive its time on show, and null takes the
    // streams off the grid.
    module = record;
    Refresh();
    // repaint() draws before it returns, where update() would wait for the event loop.
    viewport()->repaint();
    horizontalHeader()->viewport()->repaint();
}

void ExListCtrl::Refresh() {
    const int c = columnCount();
    if (module == nullptr) {
        // Without a module the stream columns go and the captions stay; min() avoids adding a
        // column to a grid that has none yet.
        setColumnCount(std::min(c, 1));
    } else {
        const int live = module->CountLiveStreams();
        // c counts the caption column too. With c = 17 and 12 live streams, columns are removed
        // until 13 are left; with live = c - 1 the loop removes nothing. Going back from 13
        // columns to 16 streams adds columns 13 to 16, each headed by its own number.
        if (live < c) {
            while (columnCount() > live + 1)
                removeColumn(columnCount() - 1);
        } else {
            // Depends on the grid and the caption column but not on the number of streams, so one
            // value serves all the new columns.
            const int width = StreamColumnWidth();
            for (int j = c; j <= live; ++j) {
                insertColumn(j);
                auto* header = new QTableWidgetItem(QString::number(j));
                header->setTextAlignment(Qt::AlignCenter);
                setHorizontalHeaderItem(j, header);
                setColumnWidth(j, width);
            }
        }
    }
    UpdateCells();
}

int ExListCtrl::StreamColumnWidth() const {
    // A grid 800 wide with a bar of 16 and captions of 100 leaves 684, so each of the 16 columns
    // gets 42 and the remainder stays free at the right.
    const int width = (ClientWidth() - ScrollBarWidth() - CaptionWidth()) / kStreamColumns;
    return width > 0 ? width : kMinStreamColumnWidth;
}

void ExListCtrl::FitStreamColumns() {
    const int width = StreamColumnWidth();
    for (int column = 1; column < columnCount(); ++column) {
        if (columnWidth(column) != width)
            setColumnWidth(column, width);
    }
}

void ExListCtrl::FitRows() {
    if (rowCount() == 0)
        return;
    // Twenty rows in a viewport of 500 get 25 pixels each. In one of 200 the share is 10, less
    // than a line of text, so the floor wins and the rows scroll.
    const int height = std::max(leastRowHeight, viewport()->height() / rowCount());
    if (verticalHeader()->defaultSectionSize() != height)
        verticalHeader()->setDefaultSectionSize(height);
}

void ExListCtrl::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    FitStreamColumns();
    FitRows();
}

void ExListCtrl::UpdateCells() {
    if (module == nullptr)
        return;
    // The columns for these streams must exist by now; Refresh makes them before it calls here.
    const int live = module->CountLiveStreams();
    for (int s = 0; s < live; ++s) {
        const CStreamStatus* stream = module->GetStream(s);
        for (int r = 0; r < protocol::kCountersPerStream; ++r) {
            const int32_t value = stream->GetCounterValue(r);
            // A zero is shown as a blank cell. A missing item also counts as blank below, so a
            // counter that stays zero gets no item.
            const QString text = value == 0 ? QString() : QString::number(value);
            const QTableWidgetItem* cell = item(r, s + 1);
            const QString current = cell != nullptr ? cell->text() : QString();
            // Comparing texts first spares unchanged cells a write and the repaint that comes with
            // it.
            if (current != text)
                WriteCell(r, s + 1, text);
        }
    }
    // Needed even when no text changed: a flag or the last-stream marker can move while the values
    // stay the same.
    UpdateLooks();
    if (rowCount() > 0)
        RedrawRow(rowCount() - 1);
}

void ExListCtrl::UpdateLooks() {
    // Both counts are held to the size of the shown array, whatever the table has.
    const int rows = std::min(rowCount(), protocol::kCountersPerStream);
    const int columns = std::min(columnCount(), kStreamColumns + 1);
    for (int column = 1; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            const CellLook look = LookOf(row, column);
            if (shown[row][column] == look)
                continue;
            shown[row][column] = look;
            ++lookRepaints;
            viewport()->update(visualRect(model()->index(row, column)));
        }
    }
}

ExListCtrl::CellLook ExListCtrl::ShownLook(int row, int column) const {
    // kStreamColumns itself is a valid column, because the array has one more for the captions.
    if (row < 0 || row >= protocol::kCountersPerStream || column < 0 || column > kStreamColumns)
        return {};
    return shown[row][column];
}

TextFit::Fitted ExListCtrl::Drawn(int row, int column) const {
    if (row < 0 || row >= protocol::kCountersPerStream || column < 0 || column > kStreamColumns)
        return {};
    return drawn[row][column];
}

void ExListCtrl::NoteDrawn(int row, int column, const TextFit::Fitted& fitted) {
    if (row >= 0 && row < protocol::kCountersPerStream && column >= 0 && column <= kStreamColumns)
        drawn[row][column] = fitted;
}

QString ExListCtrl::CellTip(int row, int column) const {
    // Column 0 gives no stream, and a negative row has no caption item, so both end in an empty
    // tip below.
    const CStreamStatus* stream = module && column >= 1 ? module->GetStream(column - 1) : nullptr;
    const QTableWidgetItem* caption = item(row, 0);
    if (stream == nullptr || caption == nullptr || row >= protocol::kCountersPerStream)
        return {};
    const int64_t growth = stream->GetCounterGrowth(row);
    // Only a rise needs a sign added, as Grouped writes the minus itself: +12, 0, -12.
    const QString grown = (growth > 0 ? "+" : "") + Grouped(growth);
    // asprintf reads %s as UTF-8. The temporary byte arrays live until the end of this statement,
    // long enough for the pointers into them.
    return QString::asprintf(texts::kCellTipFormat, caption->text().toUtf8().constData(), column,
                             Grouped(stream->GetCounterValue(row)).toUtf8().constData(),
                             grown.toUtf8().constData());
}

bool ExListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QTableWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? CellTip(index.row(), index.column()) : QString();
    if (tip.isEmpty())
        return QTableWidget::viewportEvent(event);  // a caption's own tip, or none
    QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    return true;
}

void ExListCtrl::RedrawRow(int row) {
    QRect area;
    for (int col = 0; col < columnCount(); ++col)
        area |= visualRect(model()->index(row, col));
    viewport()->update(area);
}

ExListCtrl::CellLook ExListCtrl::LookOf(int row, int column) const {
    // The order of the cases is their precedence: a stream without data hides the last-stream
    // marker, and the marker hides the counter's flag.
    CellLook look;
    if (column == 0 || module == nullptr) {
        // No fill, which sends the cell down the delegate's ordinary path.
        look = {QColor(colours::kCaptionText), std::nullopt};
    } else if (const CStreamStatus* stream = module->GetStream(column - 1);
               stream == nullptr || stream->noData) {
        // Catching a null stream here lets the branches below use the pointer, which stays in
        // scope for them.
        look = {QColor(colours::kNoDataText), QColor(colours::kNoDataFill)};
    } else if (row == 19 && module->lastStream == column - 1) {
        // lastStream counts from 0: a value of 4 marks row 19 of column 5.
        look = {QColor(colours::kLastStreamText), QColor(colours::kLastStreamFill)};
    } else if (stream->GetCounterFlag(row)) {
        look = {QColor(colours::kCounterText), QColor(colours::kFlagSetFill)};
    } else {
        look = {QColor(colours::kCounterText), QColor(colours::kFlagClearFill)};
    }
    // Greying comes last, so it works on whichever colours were chosen, and the text colour is
    // derived from the fill already greyed. A cell without a fill uses the list's base colour for
    // that and still gets no fill.
    if (stale) {
        if (look.background)
            look.background = colours::Greyed(look.background->rgb());
        look.text = colours::GreyedText(look.background.value_or(palette().base().color()));
    }
    return look;
}

}  // namespace kolt
