/*
 * Draws a map of time cells as a picture with a title, a time axis, coloured rows and a legend.
 * The constructor measures the font and fixes the layout: the cell size, the top of each row, the
 * station captions and the picture's size. Paint draws by these numbers, and CellRect and CellAt
 * turn cells into pixels and back by the same ones, so a change to the grid belongs in the
 * constructor. Tip words a single cell, and times are shown through Local, by the map's own
 * offset.
 */
#include "overview/OverviewPainter.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "model/AlarmLegend.h"
#include "model/JournalFormat.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr int kPicturePixels = 12;

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The local clock of the map, as its cells were cut.
QDateTime Local(const JournalOverview& map, int64_t ms) {
    // The offset is added and the sum read as UTC, so the computer's own time zone plays no part:
    // with an offset of one hour, 23:30 UTC reads 00:30 of the next day.
    return QDateTime::fromMSecsSinceEpoch(ms + map.Request().utcOffsetMs, QTimeZone::utc());
}

constexpr int64_t kMinuteMs = 60000;
constexpr int64_t kDayMs = 24 * 60 * kMinuteMs;
constexpr int kMostLabels = 12;

// The time between the axis' labels: the shortest round one that a whole
// number of cells makes and that labels the map at most kMostLabels times.
int64_t LabelMs(const JournalOverview& map) {
    // A day of 15-minute cells: 10 does not divide into cells, 30 and 60 minutes give 48 and 24
    // labels, 120 gives 12 and is taken. A week of hourly cells would still have 14 labels at 720
    // minutes, so it falls through to one a day.
    const int64_t span = map.CellMs() * map.CellCount();
    for (const int64_t minutes : {10, 30, 60, 120, 180, 360, 720}) {
        const int64_t ms = minutes * kMinuteMs;
        if (ms % map.CellMs() == 0 && span / ms <= kMostLabels)
            return ms;
    }
    return kDayMs;
}
QString LabelText(const JournalOverview& map, int cell) {
    const QDateTime t = Local(map, map.CellStart(cell));
    // Labels a day apart would all read the same clock time, so they give the date instead.
    return t.toString(LabelMs(map) >= kDayMs ? "dd.MM" : "HH:mm");
}

QString SpanText(const JournalOverview& map) {
    const int hours = map.Request().hours;
    // These three spans have texts of their own; others name their hours, and cells shorter than
    // an hour their minutes as well.
    if (hours == 1 || hours == 24 || hours == 168) {
        return U(hours == 1    ? texts::kOverviewSpanHour
                 : hours == 24 ? texts::kOverviewSpanDay
                               : texts::kOverviewSpanWeek);
    }
    const int minutes = static_cast<int>(map.CellMs() / kMinuteMs);
    return minutes >= 60 ? QString::asprintf(texts::kOverviewSpanHoursHourly, hours)
                         : QString::asprintf(texts::kOverviewSpanHoursMinutes, hours, minutes);
}

// Instants of a map longer than a day name their day.
QString TimeFormat(const JournalOverview& map) {
    return map.Request().hours > 24 ? "yyyy-MM-dd HH:mm" : "HH:mm";
}

QString Duration(int64_t ms) {
    return QString::fromStdString(JournalFormat::Duration(ms));
}

}  // namespace

QColor OverviewPainter::Colour(OverviewState state) {
    switch (state) {
        case OverviewState::Alarm:
            return QColor(0xD0, 0x10, 0x10);
        case OverviewState::Errors:
            return QColor(0xF0, 0xA0, 0x20);
        case OverviewState::NoData:
            return QColor(0x50, 0x50, 0x50);
        case OverviewState::NotRunning:
            return QColor(0xC8, 0xC8, 0xC8);
        case OverviewState::Quiet:
            break;
    }
    // Quiet, and also the answer for a value outside the enumeration.
    return QColor(0xCC, 0xE8, 0xCC);
}

QFont OverviewPainter::PictureFont() {
    QFont font = QGuiApplication::font();
    // Set in pixels, not points, so that the text keeps its proportion to the grid when a PDF is
    // given a finer resolution.
    font.setPixelSize(kPicturePixels);
    return font;
}

QString OverviewPainter::RowCaption(const OverviewRow& row) {
    const QString module = QString::asprintf(texts::kModuleTabFormat, row.module);
    // A negative stream marks the row of the module itself.
    if (row.stream < 0)
        return module;
    return QString::asprintf(texts::kOverviewStreamFormat, module.toUtf8().constData(), row.stream);
}

OverviewPainter::OverviewPainter(const JournalOverview& m, const QFont& f) : map(m), font(f) {
    const QFontMetrics fm(font);
    const int line = fm.height();
    const double unit = std::max(1.0, line / 15.0);
    margin = line / 2 + 2;
    rowHeight = std::max(8, line - 2);
    // 12 units a minute of the hour, 8 a quarter of the day, 5 an hour of the week.
    const long units = std::clamp(std::lround(800.0 / std::max(1, map.CellCount())), 4L, 12L);
    cellWidth = static_cast<int>(static_cast<double>(units) * unit);
    for (const OverviewRow& r : map.Rows())
        captionWidth = std::max(captionWidth, fm.horizontalAdvance(RowCaption(r)));
    captionWidth += margin;
    gridLeft = margin + captionWidth;
    gridTop = margin + line * 3;
    // Captions are made only when the rows name more than one station; otherwise the title alone
    // carries the name.
    bool stations = false;
    for (const OverviewRow& r : map.Rows()) {
        if (r.station != map.Rows().front().station)
            stations = true;
    }
    int y = gridTop;
    for (size_t i = 0; i < map.Rows().size(); ++i) {
        const OverviewRow& r = map.Rows()[i];
        // Each row is compared with the one before it, so the rows have to come grouped by station
        // and module; a station that came back later would get a second caption.
        const bool newStation = i == 0 || r.station != map.Rows()[i - 1].station;
        if (newStation && stations) {
            if (i > 0)
                y += rowHeight / 2;
            // The caption takes the line at y, and its first row starts one line lower.
            stationCaptions.emplace_back(y, QString::fromStdString(r.station));
            y += line;
        } else if (i > 0 && r.module != map.Rows()[i - 1].module) {
            y += rowHeight / 3;  // a gap between modules
        }
        // One top for each row, in rising order: Paint and CellRect index by row, and CellAt
        // searches them by halves.
        rowTops.push_back(y);
        y += rowHeight;
    }
    // An empty map keeps one line free for the notice that Paint writes at gridTop.
    if (map.Rows().empty())
        y += line;
    legendTop = y + line;
    int legendWidth = 0;
    // The same steps as in the legend loop of Paint; the two have to change together.
    for (const char* text : texts::kOverviewLegend)
        legendWidth += rowHeight + margin / 2 + fm.horizontalAdvance(U(text)) + margin * 2;
    // The widest of grid, title, notice and legend decides, so a map of few cells can be wider
    // than its grid. Title reads only the map and may be called while the layout is unfinished.
    const int width =
        std::max({gridLeft + map.CellCount() * cellWidth + fm.horizontalAdvance("00:00") / 2,
                  fm.horizontalAdvance(Title()), fm.horizontalAdvance(U(texts::kOverviewEmpty)),
                  legendWidth}) +
        2 * margin;
    size = QSize(width, legendTop + line + margin);
}

QString OverviewPainter::Title() const {
    const OverviewRequest& r = map.Request();
    QString station = QString::fromStdString(r.station);
    // A request for no particular station takes the name from the rows when they all agree; with
    // several stations, or no rows at all, it reads as all stations.
    if (station.isEmpty()) {
        const auto& rows = map.Rows();
        const bool one = !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](auto& row) {
            return row.station == rows.front().station;
        });
        station =
            one ? QString::fromStdString(rows.front().station) : U(texts::kOverviewAllStations);
    }
    // A negative module in the request adds nothing to the title.
    if (r.module >= 0)
        station += ", " + QString::asprintf(texts::kModuleTabFormat, r.module);
    const QString format = "yyyy-MM-dd HH:mm";
    return QString::asprintf(texts::kOverviewTitleFormat, station.toUtf8().constData(),
                             SpanText(map).toUtf8().constData(),
                             Local(map, map.FromMs()).toString(format).toUtf8().constData(),
                             Local(map, map.ToMs()).toString(format).toUtf8().constData());
}

QRect OverviewPainter::CellRect(int row, int cell) const {
    // An index out of range gives an empty rectangle, which Tip uses as its own range check. A
    // valid cell is never empty, as it is at least 3 by 7 pixels after the gap is taken off.
    if (row < 0 || row >= static_cast<int>(rowTops.size()) || cell < 0 || cell >= map.CellCount())
        return {};
    return QRect(gridLeft + cell * cellWidth, rowTops[static_cast<size_t>(row)], cellWidth - 1,
                 rowHeight - 1);
}

bool OverviewPainter::CellAt(QPoint point, int& row, int& cell) const {
    // Tested before the division below, which rounds toward zero and would put a point just left
    // of the grid into cell 0. On false, row and cell are left untouched.
    if (point.x() < gridLeft || point.x() >= gridLeft + map.CellCount() * cellWidth)
        return false;
    // Finds the first row that starts below the point; the row before it is the candidate. With
    // tops 50 and 67 and a height of 13, y = 55 finds the second top and so gives row 0.
    const auto it = std::upper_bound(rowTops.begin(), rowTops.end(), point.y());
    if (it == rowTops.begin())
        return false;
    const int r = static_cast<int>(it - rowTops.begin()) - 1;
    // Between rows lie module gaps and station captions: in the same example y = 64 is past 50 +
    // 13 and belongs to no row.
    if (point.y() >= rowTops[static_cast<size_t>(r)] + rowHeight)
        return false;
    row = r;
    cell = (point.x() - gridLeft) / cellWidth;
    return true;
}

QString OverviewPainter::Tip(int row, int cell) const {
    if (CellRect(row, cell).isEmpty())
        return {};
    const OverviewRow& r = map.Rows()[static_cast<size_t>(row)];
    const OverviewCell& c = r.cells[static_cast<size_t>(cell)];
    const QByteArray module = QString::asprintf(texts::kModuleTabFormat, r.module).toUtf8();
    QStringList lines;
    lines << (r.stream > 0
                  ? QString::asprintf(texts::kOverviewTipStream, module.constData(), r.stream)
                  : QString::asprintf(texts::kOverviewTipModule, module.constData()));
    const QString format = TimeFormat(map);
    lines << QString::asprintf(
        texts::kOverviewTipInterval,
        Local(map, map.CellStart(cell)).toString(format).toUtf8().constData(),
        Local(map, map.CellEnd(cell)).toString(format).toUtf8().constData());
    if (c.alarmMs > 0 || c.alarms > 0)
        lines << QString::asprintf(texts::kOverviewTipAlarms, c.alarms,
                                   Duration(c.alarmMs).toUtf8().constData());
    // The cast matches the format, as int64_t is not long long on every platform.
    if (c.errors > 0)
        lines << QString::asprintf(texts::kOverviewTipErrors, static_cast<long long>(c.errors));
    for (const OverviewCounterCount& counter : c.counters) {
        const char* name = AlarmLegend::Caption(counter.counter);
        // Only the figures above zero are gathered, so that the joined text has no empty parts.
        QStringList counts;
        if (counter.alarms > 0)
            counts << QString::asprintf(texts::kOverviewTipCounterAlarms, counter.alarms);
        if (counter.alarmMs > 0)
            counts << QString::asprintf(texts::kOverviewTipCounterStood,
                                        Duration(counter.alarmMs).toUtf8().constData());
        if (counter.growth > 0)
            counts << QString::asprintf(texts::kOverviewTipCounterGrowth,
                                        static_cast<long long>(counter.growth));
        // The caption can be null, and a %s needs a string.
        lines << QString::asprintf(texts::kOverviewTipCounter, name ? name : "?",
                                   counts.join(", ").toUtf8().constData());
    }
    for (const OverviewAcknowledgement& a : c.acknowledged) {
        const char* name = AlarmLegend::Caption(a.counter);
        lines << QString::asprintf(texts::kOverviewTipAcknowledged, name ? name : "?", a.by.c_str(),
                                   Local(map, a.timeMs).toString("HH:mm").toUtf8().constData());
    }
    if (c.noDataMs > 0)
        lines << QString::asprintf(texts::kOverviewTipNoData,
                                   Duration(c.noDataMs).toUtf8().constData());
    if (c.notRunningMs > 0)
        lines << QString::asprintf(texts::kOverviewTipNotRunning,
                                   Duration(c.notRunningMs).toUtf8().constData());
    // Goes by the cell's state, not by whether lines were added above.
    if (c.state == OverviewState::Quiet)
        lines << U(texts::kOverviewTipQuiet);
    return lines.join('\n');
}

// The order matters, as later steps paint over earlier ones: cells, then the white gaps, then the
// axis lines.
void OverviewPainter::Paint(QPainter& p) const {
    const QFontMetrics fm(font);
    const int line = fm.height();
    p.save();
    p.setFont(font);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setPen(Qt::black);
    p.drawText(QRect(margin, margin, size.width() - 2 * margin, line), Qt::AlignLeft, Title());

    // The axis' labels at each round time; their lines go over the cells.
    const int64_t labelMs = LabelMs(map);
    // Without rows the axis lines end at the top of the grid.
    const int gridBottom = rowTops.empty() ? gridTop : rowTops.back() + rowHeight;
    std::vector<int> labelled;
    for (int i = 0; i < map.CellCount(); ++i) {
        // The remainder is taken in local time, so that labels fall on local round hours: with an
        // offset of two hours, the cell starting at 22:00 UTC is local midnight and carries the
        // day's label.
        const int64_t local = map.CellStart(i) + map.Request().utcOffsetMs;
        if (local % labelMs != 0)
            continue;
        labelled.push_back(gridLeft + i * cellWidth);
        p.drawText(QPoint(labelled.back(), gridTop - line / 2), LabelText(map, i));
    }

    for (const auto& [top, text] : stationCaptions)
        p.drawText(QRect(margin, top, size.width() - 2 * margin, line), Qt::AlignLeft, text);
    if (map.Rows().empty()) {
        p.drawText(QRect(margin, gridTop, size.width() - 2 * margin, line), Qt::AlignLeft,
                   U(texts::kOverviewEmpty));
    }
    // Only the rows within the clip: a page of a tall map draws its own.
    const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF(QPoint(0, 0), size);
    for (size_t r = 0; r < map.Rows().size(); ++r) {
        const OverviewRow& row = map.Rows()[r];
        const int top = rowTops[r];
        // The clip is in the painter's own coordinates, like the tops, so this holds under a
        // scaled or shifted painter too. A row that only touches the edge is skipped.
        if (top + rowHeight <= clip.top() || top >= clip.bottom())
            continue;
        // Right-aligned by hand: a text laid out in a rectangle costs many times more.
        const QString caption = RowCaption(row);
        // Given a point, drawText takes it as the baseline. A row 13 high with ascent 12 and
        // descent 3 puts it 11 pixels below the top, which centres the text.
        p.drawText(QPoint(margin + captionWidth - margin / 2 - fm.horizontalAdvance(caption),
                          top + (rowHeight + fm.ascent() - fm.descent()) / 2),
                   caption);
        // Cells of one state in a run are one rectangle; the gaps between
        // the cells follow for all rows at once.
        for (int i = 0; i < map.CellCount();) {
            // Three cells of 8 pixels in states A, A, B become two rectangles, 15 and 7 wide; each
            // run leaves its last pixel free as the gap to the next.
            const OverviewState state = row.cells[static_cast<size_t>(i)].state;
            int end = i + 1;
            while (end < map.CellCount() && row.cells[static_cast<size_t>(end)].state == state)
                ++end;
            p.fillRect(
                QRect(gridLeft + i * cellWidth, top, (end - i) * cellWidth - 1, rowHeight - 1),
                Colour(state));
            i = end;
        }
    }
    if (!map.Rows().empty()) {
        // One strip down the whole grid for each column cuts the runs into cells, instead of a
        // rectangle for each cell. It covers the last pixel of cell i - 1, which CellRect leaves
        // out as well.
        for (int i = 1; i < map.CellCount(); ++i)
            p.fillRect(QRect(gridLeft + i * cellWidth - 1, gridTop, 1, gridBottom - gridTop),
                       Qt::white);
    }
    p.setPen(QColor(0x90, 0x90, 0x90));
    // One pixel left of the cell, so that the line lies in the gap and hides none of the cell's
    // colour.
    for (int x : labelled)
        p.drawLine(x - 1, gridTop - line / 2 + 2, x - 1, gridBottom);
    p.setPen(Qt::black);

    int x = margin;
    // The index is used as the state, so the legend's texts have to stand in the order of
    // OverviewState.
    for (int s = 0; s < static_cast<int>(std::size(texts::kOverviewLegend)); ++s) {
        p.fillRect(QRect(x, legendTop + (line - rowHeight) / 2, rowHeight, rowHeight),
                   Colour(static_cast<OverviewState>(s)));
        x += rowHeight + margin / 2;
        const QString text = U(texts::kOverviewLegend[s]);
        p.setPen(Qt::black);
        p.drawText(QRect(x, legendTop, fm.horizontalAdvance(text) + 1, line),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
        x += fm.horizontalAdvance(text) + margin * 2;
    }
    p.restore();
}

}  // namespace kolt
