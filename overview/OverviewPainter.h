#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <vector>

#include "journal/JournalOverview.h"

class QPainter;

namespace kolt {

// Draws a journal overview: a title, the time axis, one line of cells per
// stream (a caption line before each station where there are several) and
// the legend. The window and the picture files draw with it alike.
class OverviewPainter {
public:
    OverviewPainter(const JournalOverview& map, const QFont& font);

    static QColor Colour(OverviewState state);
    // The font of the picture files.
    static QFont PictureFont();
    // The picture's size, in the font's pixels.
    QSize Size() const { return size; }
    // Rows outside the painter's clip are left out.
    void Paint(QPainter& p) const;
    // The cell's rectangle; empty outside the map.
    QRect CellRect(int row, int cell) const;
    // The row and cell under point; false where there is none.
    bool CellAt(QPoint point, int& row, int& cell) const;
    QString Tip(int row, int cell) const;
    QString Title() const;
    // "M.5/3", "M.5" for a module that named no stream.
    static QString RowCaption(const OverviewRow& row);

private:
    const JournalOverview& map;
    QFont font;
    int margin = 0;
    int cellWidth = 0;
    int rowHeight = 0;
    int captionWidth = 0;
    int gridLeft = 0;
    int gridTop = 0;
    int legendTop = 0;
    std::vector<int> rowTops;
    std::vector<std::pair<int, QString>> stationCaptions;  // top, text
    QSize size;
};

}  // namespace kolt
