#pragma once

#include <QColor>
#include <QTableWidget>
#include <optional>

#include "controls/TextFit.h"
#include "model/CModuleStatus.h"

namespace kolt {

// The status grid: column 0 holds the 20 captions, columns 1..n the first n
// streams of the module on show, n being its live streams as of the last
// Refresh. Only reads the model; colours are chosen at paint time. The
// caption column can be widened by dragging its header's edge; the stream
// columns share the width it leaves, and the rows the height. Tab leaves the
// grid, the arrows move inside it. A value wider than its cell is drawn in a
// smaller font, or elided, never cut; its tip holds the whole value and how
// much it grew this run. The cursor's stream cell is framed over its colours.
class ExListCtrl : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionColumnWidth = 100;
    // What a remembered caption width is held to.
    static constexpr int kMinCaptionWidth = 24;
    static constexpr int kMaxCaptionWidth = 1000;
    static constexpr int kStreamColumns = protocol::kStreamsPerModule;
    // Width given to a stream column when (W - S - 100) / 16 is zero or less,
    // so that a narrow window still shows its columns: room for two digits.
    static constexpr int kMinStreamColumnWidth = 24;
    // The frame that marks the cursor's stream cell, over the cell's colours.
    static constexpr int kCursorFrameWidth = 2;

    explicit ExListCtrl(QWidget* parent = nullptr);

    // Column 0 with an empty header, left-aligned, 100 px, and the rows.
    void InsertCaptionColumn(const QStringList& captions);
    int CaptionWidth() const { return columnWidth(0); }
    // A width from elsewhere (the user's settings), held to the bounds.
    void SetCaptionWidth(int width);

    // While the data is old (the link is down) every cell is drawn greyed.
    void SetStale(bool stale);
    bool Stale() const { return stale; }

    void ShowModule(const CModuleStatus* record);
    void Refresh();
    void UpdateCells();
    // (W - S - caption width) / 16, at least kMinStreamColumnWidth: what a
    // new stream column gets, and every one when the grid or the caption
    // column is resized.
    int StreamColumnWidth() const;
    void FitStreamColumns();
    const CModuleStatus* Module() const { return module; }

    struct CellLook {
        QColor text;
        std::optional<QColor> background;  // none: the list's own
        bool operator==(const CellLook&) const = default;
    };
    CellLook LookOf(int row, int column) const;

    // Repaints at once every stream cell whose colours changed since it was
    // last repainted (a flag, a stream's no-data mark, the last-stream
    // marker), whether or not its text changed. UpdateCells ends with it.
    void UpdateLooks();
    // The colours a cell was last repainted with, and how many cell repaints
    // UpdateLooks has requested so far.
    CellLook ShownLook(int row, int column) const;
    int LookRepaints() const { return lookRepaints; }

    // What a cell was last painted with: the text (elided or not) and font.
    TextFit::Fitted Drawn(int row, int column) const;
    // Called by the painting for a stream cell.
    void NoteDrawn(int row, int column, const TextFit::Fitted& fitted);
    // The tip of a stream cell: its row's caption, the stream, the whole
    // value and its growth since the program's first value; empty for the
    // captions and without a module.
    QString CellTip(int row, int column) const;

signals:
    // The caption column's width changed (dragged by the user, or set).
    void CaptionWidthChanged(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Seams: the client width W and scroll bar width S, and each cell write.
    virtual int ClientWidth() const;
    virtual int ScrollBarWidth() const;
    virtual void WriteCell(int row, int column, const QString& text);

private:
    void RedrawRow(int row);
    void FitRows();
    const CModuleStatus* module = nullptr;
    int leastRowHeight = 0;  // a line of text
    bool stale = false;
    CellLook shown[protocol::kCountersPerStream][kStreamColumns + 1];
    int lookRepaints = 0;
    TextFit::Fitted drawn[protocol::kCountersPerStream][kStreamColumns + 1];
};

}  // namespace kolt
