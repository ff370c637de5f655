/*
 * Lays a shift report out as PDF pages held in memory and hands back the bytes. Render sets up the
 * writer and painter and calls Draw, which sets down the sections in a fixed order: heading lines,
 * summary, alarm table, map, error growth. Draw takes its wording from ReportText, which formats
 * the report's values in the request's local time, and passes it to Pages, whose cursor y says how
 * far the current page is filled. The map bypasses Pages' text calls: OverviewPainter draws it
 * straight onto the same QPainter, and Draw then moves the cursor past it with Skip.
 */
#include "overview/ShiftReportPdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>

#include "journal/JournalOverview.h"
#include "journal/ShiftReport.h"
#include "model/AlarmLegend.h"
#include "model/JournalFormat.h"
#include "overview/GuiForDrawing.h"
#include "overview/OverviewPainter.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

// Points: the writer's resolution makes a device pixel a point.
constexpr int kPointsPerInch = 72;
// These lengths are all in points. The margin is kept by Pages itself, since Render gives the
// writer a page layout without margins.
constexpr double kMargin = 36;
constexpr double kTextPoints = 9;
constexpr double kHeadingPoints = 12;
constexpr double kTitlePoints = 16;
constexpr double kGap = 6;
constexpr char kDayTime[] = "dd.MM HH:mm:ss";
constexpr char kTimeOfDay[] = "HH:mm:ss";
// The alarm table's columns, as shares of the page's width.
constexpr double kColumnShares[] = {0.07, 0.23, 0.10, 0.10, 0.09, 0.12, 0.10, 0.19};
// Row looks a width up by the cell's index, so the shares, the captions and the cells from
// AlarmCells must agree in number and order. The shares add up to 1, which makes the table as wide
// as the text area.
static_assert(std::size(kColumnShares) == std::size(texts::kReportAlarmColumns),
              "a width for every column");

QString U(const char* text) {
    return QString::fromUtf8(text);
}
QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// The picture files' typeface at a size in points, so the text matches the map's lettering.
QFont FontOf(double points, bool bold = false) {
    QFont font = OverviewPainter::PictureFont();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Text set down the pages: a line, a paragraph or a table row at a time,
// a new page where the next does not fit, each page numbered at its foot.
class Pages {
public:
    Pages(QPdfWriter& writer, QPainter& painter, const QString& foot)
        : pdf(writer), p(painter), foot(foot) {
        // With A4 landscape, 842 by 595 points, the area is 770 wide and 505 high: two margins
        // come off each side, and 18 points more off the height for the foot, which is drawn below
        // area.bottom(). The area must be set before Foot() uses it.
        const QRectF page = pdf.pageLayout().paintRectPoints();
        area = QRectF(kMargin, kMargin, page.width() - 2 * kMargin,
                      page.height() - 2 * kMargin - kTextPoints * 2);
        y = area.top();
        Foot();
    }

    QRectF Area() const { return area; }
    double Y() const { return y; }
    // Goes negative when Skip has moved the cursor beyond the area; the next Need or Row then
    // turns the page.
    double Left() const { return area.bottom() - y; }
    void Skip(double height) { y += height; }
    // On failure the cursor stays where it was. On success the painter is left with the foot's
    // small font, so callers set their own font after this and not before.
    bool NewPage() {
        if (!pdf.newPage())
            return false;
        y = area.top();
        Foot();
        return true;
    }
    // Room for height, on a new page when this one has too little.
    void Need(double height) {
        // At the top of a page nothing is turned: a text taller than the area would gain no room
        // from another empty page.
        if (y + height > area.bottom() && y > area.top())
            NewPage();
    }
    // The height Text will take up for the same font and width. Both use the same test for a
    // single line, and the two must stay in step or the rows would overlap or gape.
    double Height(const QString& text, const QFont& font, double width) {
        const QFontMetricsF& fm = Metrics(font);
        if (!text.contains('\n') && fm.horizontalAdvance(text) <= width)
            return fm.height();
        // The rectangle's height of 1e6 is just a bound too large to matter; only the width makes
        // the text wrap.
        return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }
    void Paragraph(const QString& text, const QFont& font, double after = 0) {
        const double height = Height(text, font, area.width());
        // Need comes before setFont because a page turn draws the foot and changes the painter's
        // font.
        Need(height);
        p.setFont(font);
        Text(QRectF(area.left(), y, area.width(), height), text, font);
        y += height + after;
    }
    // One row of cells, each wrapped within its column; on a new page
    // after the header given.
    void Row(const QStringList& cells, const std::vector<double>& widths, const QFont& font,
             const QStringList* header = nullptr, const QFont* headerFont = nullptr) {
        // The tallest cell sets the height of the whole row. Cells are measured 4 points narrower
        // than their column, as they are drawn below, which leaves a gap between neighbours.
        double height = 0;
        for (qsizetype i = 0; i < cells.size(); ++i)
            height = std::max(height, Height(cells[i], font, widths[static_cast<size_t>(i)] - 4));
        // The whole row moves to the next page, so no row is split. The repeated header is passed
        // without a header of its own and starts at the top of the page, so this recursion goes
        // one level deep.
        if (y + height + 2 > area.bottom() && y > area.top()) {
            NewPage();
            if (header)
                Row(*header, widths, *headerFont);
        }
        p.setFont(font);
        double x = area.left();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const double w = widths[static_cast<size_t>(i)];
            Text(QRectF(x, y, w - 4, height), cells[i], font);
            x += w;
        }
        // The 2 points added here hold the grey line, drawn 1 point above the next row. The pen
        // goes back to black because text is drawn with it too.
        y += height + 2;
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawLine(QPointF(area.left(), y - 1), QPointF(area.right(), y - 1));
        p.setPen(Qt::black);
    }

private:
    // A text that fits on one line is set at its baseline: laid out in a
    // rectangle it costs many times more.
    void Text(const QRectF& rect, const QString& text, const QFont& font) {
        if (text.isEmpty())
            return;
        const QFontMetricsF& fm = Metrics(font);
        // drawText with a point takes the baseline, so the ascent is added to make the text's top
        // meet the rectangle's top.
        if (!text.contains('\n') && fm.horizontalAdvance(text) <= rect.width())
            p.drawText(QPointF(rect.left(), rect.top() + fm.ascent()), text);
        else
            p.drawText(rect, Qt::TextWordWrap, text);
    }
    // Made once per font: each one made anew loads the font again.
    const QFontMetricsF& Metrics(const QFont& font) {
        // A linear search is enough for the handful of fonts a report uses.
        for (const auto& [f, m] : metrics) {
            if (f == font)
                return m;
        }
        // Measured against the PDF device, so widths agree with what is drawn on it. The
        // references handed out stay valid as fonts are added, because a deque does not move its
        // elements when it grows at the end.
        return metrics.emplace_back(font, QFontMetricsF(font, &pdf)).second;
    }
    // Numbers the page and draws both foot texts in the same strip, one at its left edge and one
    // at its right.
    void Foot() {
        ++page;
        p.setFont(FontOf(kTextPoints - 1));
        p.drawText(QRectF(area.left(), area.bottom() + kTextPoints, area.width(), kTextPoints * 2),
                   Qt::AlignLeft, foot);
        p.drawText(QRectF(area.left(), area.bottom() + kTextPoints, area.width(), kTextPoints * 2),
                   Qt::AlignRight, QString::asprintf(texts::kReportPage, page));
    }

    QPdfWriter& pdf;
    QPainter& p;
    QString foot;
    // Must stay a container that keeps its elements in place, since Metrics returns references
    // into it.
    std::deque<std::pair<QFont, QFontMetricsF>> metrics;
    QRectF area;
    double y = 0;
    int page = 0;
};

// Turns the report's values into display text. It keeps only a reference, so the report must
// outlive it.
class ReportText {
public:
    explicit ReportText(const ShiftReport& r) : report(r) {}

    // The request's offset is added first and the sum formatted as UTC, so the time zone of the
    // machine making the report plays no part.
    QString Time(int64_t ms, const char* format = "dd.MM.yyyy HH:mm:ss") const {
        return QDateTime::fromMSecsSinceEpoch(ms + report.Request().utcOffsetMs, QTimeZone::utc())
            .toString(format);
    }
    // The local day of an instant.
    int64_t Day(int64_t ms) const {
        constexpr int64_t kDayMs = 86400000;
        const int64_t local = ms + report.Request().utcOffsetMs;
        // Division rounds towards zero, so a negative remainder takes one day off to round down:
        // local -1 gives 0 - 1 = -1, the day before the epoch, while -86400000 divides evenly and
        // gives -1 as it is.
        return local / kDayMs - (local % kDayMs < 0 ? 1 : 0);
    }
    QString Station() const {
        QStringList names;
        for (const std::string& s : report.Stations())
            names << U(s);
        // asprintf reads its string arguments as UTF-8. The temporary byte arrays live until the
        // whole expression is done, so the pointers into them hold for the call.
        return QString::asprintf(texts::kReportStation,
                                 (names.isEmpty() ? U(texts::kReportAllStations) : names.join(", "))
                                     .toUtf8()
                                     .constData());
    }
    QString Operators() const {
        QStringList names;
        for (const std::string& s : report.Operators())
            names << U(s);
        return QString::asprintf(texts::kReportOperators,
                                 (names.isEmpty() ? U(texts::kReportNoOperators) : names.join(", "))
                                     .toUtf8()
                                     .constData());
    }
    QString Period() const {
        const ShiftRequest& r = report.Request();
        return QString::asprintf(texts::kReportPeriod, Time(r.fromMs).toUtf8().constData(),
                                 Time(r.toMs).toUtf8().constData(),
                                 JournalFormat::Duration(r.toMs - r.fromMs).c_str());
    }
    QString Stream(const std::string& station, int module, int stream) const {
        OverviewRow row;
        row.module = module;
        row.stream = stream;
        const QString caption = OverviewPainter::RowCaption(row);
        // The station is named only where the report covers more than one; with a single station,
        // or none listed, the caption stands alone.
        return report.Stations().size() > 1 ? U(station) + " " + caption : caption;
    }
    // A row of the alarms' table; its times name their day where it changes:
    // the start where it is not the previous row's (day: the last shown), the
    // others where they are not the start's.
    QStringList AlarmCells(const ShiftAlarm& a, int64_t& day) const {
        // A counter without a caption is shown by its number instead.
        const char* counter = AlarmLegend::Caption(a.counter);
        QString by = a.acknowledged ? U(a.acknowledgedBy) : U(texts::kReportNotAcknowledged);
        if (a.shelved)
            by += ", " + U(texts::kReportShelved);
        const int64_t startDay = Day(a.startMs);
        // Say the previous row began on the 3rd and this alarm ran from 23:50 on the 3rd to 00:10
        // on the 4th: the start shows the time alone, the end shows its date as well. day then
        // holds the 3rd for the next row, so rows must be made in the order they are printed.
        const QString start = Time(a.startMs, startDay != day ? kDayTime : kTimeOfDay);
        day = startDay;
        const auto then = [&](int64_t ms) {
            return Time(ms, Day(ms) != startDay ? kDayTime : kTimeOfDay);
        };
        return {Stream(a.station, a.module, a.stream),
                counter ? U(counter) : QString::number(a.counter),
                start,
                a.standing ? U(texts::kReportStillStanding) : then(a.endMs),
                U(JournalFormat::Duration(a.DurationMs())),
                by,
                a.acknowledged ? then(a.acknowledgedMs) : QString(),
                U(a.note)};
    }
    QString GrowthQuarters(const ShiftStreamGrowth& g) const {
        QStringList parts;
        for (size_t i = 0; i < g.quarters.size(); ++i) {
            // Quarters without growth are left out, so the result is empty when none grew.
            if (g.quarters[i] <= 0)
                continue;
            // The index alone gives the time: quarter i starts i * kQuarterMs after
            // QuarterStartMs(), so skipped quarters do not shift the later ones.
            const int64_t at =
                report.QuarterStartMs() + static_cast<int64_t>(i) * ShiftReport::kQuarterMs;
            parts << QString::asprintf(texts::kReportGrowthQuarter,
                                       Time(at, "HH:mm").toUtf8().constData(),
                                       static_cast<long long>(g.quarters[i]));
        }
        return parts.join(", ");
    }

private:
    const ShiftReport& report;
};

// Draws the whole report from top to bottom. False comes from a page that could not be added for
// the map.
bool Draw(const ShiftReport& report, const JournalOverview& map, QPdfWriter& pdf, QPainter& p) {
    const ReportText text(report);
    const QString title = U(texts::kReportTitle);
    Pages pages(pdf, p, title + " — " + text.Period());
    const QFont body = FontOf(kTextPoints);
    const QFont bold = FontOf(kTextPoints, true);
    const QFont heading = FontOf(kHeadingPoints, true);

    pages.Paragraph(title, FontOf(kTitlePoints, true), kGap);
    pages.Paragraph(text.Station(), body);
    pages.Paragraph(text.Period(), body);
    pages.Paragraph(text.Operators(), body, kGap * 2);

    const ShiftSummary& s = report.Summary();
    pages.Paragraph(U(texts::kReportSummary), heading, kGap);
    // Counted here from the alarm list, since the figures taken from the summary are printed as
    // they stand.
    const int fromBefore = static_cast<int>(std::count_if(
        report.Alarms().begin(), report.Alarms().end(), [](auto& a) { return a.beforePeriod; }));
    pages.Paragraph(QString::asprintf(texts::kReportAlarmsRaised, s.alarmsRaised), body);
    pages.Paragraph(QString::asprintf(texts::kReportAlarmsFromBefore, fromBefore), body);
    pages.Paragraph(
        QString::asprintf(texts::kReportAlarmTime, JournalFormat::Duration(s.alarmMs).c_str()),
        body);
    pages.Paragraph(QString::asprintf(texts::kReportLinkOutages, s.linkOutages,
                                      JournalFormat::Duration(s.linkDownMs).c_str()),
                    body);
    pages.Paragraph(
        QString::asprintf(texts::kReportStandingUnacknowledged, s.standingUnacknowledged), body,
        kGap * 2);

    pages.Paragraph(U(texts::kReportAlarms), heading, kGap);
    if (report.Alarms().empty()) {
        pages.Paragraph(U(texts::kReportNoAlarms), body, kGap * 2);
    } else {
        std::vector<double> widths;
        for (double share : kColumnShares)
            widths.push_back(share * pages.Area().width());
        QStringList header;
        for (const char* column : texts::kReportAlarmColumns)
            header << U(column);
        pages.Row(header, widths, bold);
        // No alarm falls on this day number, so the first row shows its date.
        int64_t day = std::numeric_limits<int64_t>::min();
        // The header goes along with each row so that Row can repeat it after a page turn.
        for (const ShiftAlarm& a : report.Alarms())
            pages.Row(text.AlarmCells(a, day), widths, body, &header, &bold);
        pages.Skip(kGap * 2);
    }

    // The map on pages of its own, scaled to the page's width and cut
    // between rows where it is taller than a page.
    if (!pages.NewPage())
        return false;
    pages.Paragraph(U(texts::kReportMap), heading, kGap);
    const OverviewPainter painter(map, OverviewPainter::PictureFont());
    const QSizeF size = painter.Size();
    // A picture narrower than the page is not enlarged. One 1540 pixels wide on a 770-point area
    // gets the scale 0.5, and 400 points left on the page then hold 800 of its pixels.
    const double scale = std::min(1.0, pages.Area().width() / size.width());
    double top = 0;  // of the picture, in its pixels
    while (top < size.height()) {
        const double room = pages.Left() / scale;
        if (room < 1) {  // no room left on this page
            if (!pages.NewPage())
                return false;
            continue;
        }
        // The slice from top to bottom is what this page shows. With 800 pixels of room and row
        // tops at 760 and 810, bottom moves up from 800 to 760 and the row at 760 opens the next
        // page.
        double bottom = std::min(size.height(), top + room);
        if (bottom < size.height()) {
            // The last row's top that fits, where there is one below top.
            for (int r = static_cast<int>(map.Rows().size()) - 1; r >= 0; --r) {
                const double rowTop = painter.CellRect(r, 0).top();
                // A top equal to the slice's own start is refused, or the slice would be empty and
                // the loop would not advance. Where no row top qualifies, the cut stays at the
                // page's end, even inside a row.
                if (rowTop > top && rowTop <= bottom) {
                    bottom = rowTop;
                    break;
                }
            }
        }
        p.save();
        p.translate(pages.Area().left(), pages.Y());
        p.scale(scale, scale);
        p.translate(0, -top);
        p.setClipRect(QRectF(0, top, size.width(), bottom - top));
        painter.Paint(p);
        p.restore();
        pages.Skip((bottom - top) * scale + kGap);
        top = bottom;
        // A page is turned only while some of the picture remains, so the growth section can
        // follow the last slice on the same page.
        if (top < size.height() && !pages.NewPage())
            return false;
    }
    pages.Skip(kGap);

    pages.Paragraph(U(texts::kReportGrowth), heading, kGap);
    if (report.Growth().empty())
        pages.Paragraph(U(texts::kReportNoGrowth), body);
    for (const ShiftStreamGrowth& g : report.Growth()) {
        // The stream's line and its quarters on one page.
        const double width = pages.Area().width();
        // Both heights are asked for at once; if each paragraph checked for itself, the page could
        // turn between them. "M" stands in for the bold line, as the height of one line does not
        // depend on its letters.
        pages.Need(pages.Height("M", bold, width) +
                   pages.Height(text.GrowthQuarters(g), body, width));
        pages.Paragraph(
            QString::asprintf(texts::kReportGrowthTotal,
                              text.Stream(g.station, g.module, g.stream).toUtf8().constData(),
                              static_cast<long long>(g.total)),
            bold);
        pages.Paragraph(text.GrowthQuarters(g), body, kGap / 2);
    }
    return true;
}

}  // namespace

bool ShiftReportPdf::Render(const ShiftReport& report, const JournalOverview& map,
                            std::string& bytes) {
    // Qt's fonts and painting need a GUI application, so this comes before anything that uses them
    // and stays in scope until the end.
    GuiForDrawing gui;
    if (!GuiForDrawing::Ready())
        return false;
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QString::fromUtf8(texts::kReportTitle) + " — " + ReportText(report).Station());
        pdf.setCreator(QString::fromUtf8(texts::kTitleProgram));
        // Resolution and layout must be set before painting begins: Pages reads the layout for its
        // area and counts one device pixel as one point.
        pdf.setResolution(kPointsPerInch);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        const bool drawn = Draw(report, map, pdf, p);
        // end() stands first so that it runs even when Draw failed. The block closes here to
        // destroy the painter and then the writer before the buffer's bytes are read; until then
        // the caller's bytes are untouched.
        if (!p.end() || !drawn)
            return false;
    }
    bytes.assign(out.constData(), static_cast<size_t>(out.size()));
    return !bytes.empty();
}

}  // namespace kolt
