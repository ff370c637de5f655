/*
 * Drives the monitor's widgets with hand-made module states and checks what they hold and what
 * they paint. Values and flags go into a CModuleStatus, the grid or the tab strip is told to
 * refresh, and the result is read back as cell text, as computed looks or as pixels of a grabbed
 * image. Counters of writes and repaint requests show that an update touches only what changed.
 * The remaining tests cover text fitting in a label, the width of message boxes and the folder
 * proposed for saving. Stream numbers passed to the setters start at 1, whereas the stream indexes
 * in the remarks start at 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>
#include <functional>

#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include "controls/ExListCtrl.h"
#include "controls/ExTabCtrl.h"
#include "controls/FitLabel.h"
#include "controls/Prompts.h"
#include "controls/StatusColours.h"
#include "model/AlarmLegend.h"
#include "support/Env.h"
#include "support/PrivateSettings.h"
#include "support/TempDir.h"

namespace kolt {
namespace {

using test::PrivateSettings;
using test::TempDir;

QStringList Captions() {
    QStringList out;
    for (int i = 0; i < AlarmLegend::kRows; ++i)
        out << QString::fromUtf8(AlarmLegend::Caption(i));
    return out;
}

// Grid with an 800 px client area, a 17 px scroll bar and counted writes.
class TestGrid : public ExListCtrl {
public:
    // The widget's real size matters to the pixel tests, which sample cells down to row 19. Column
    // widths come from the overridden metrics below instead, so the style's scroll bar cannot
    // change them.
    TestGrid() {
        InsertCaptionColumn(Captions());
        resize(900, 640);
    }
    // Counts the calls to WriteCell. Tests reset it or compare it with an earlier value to prove
    // that unchanged text is not written again.
    int writes = 0;
    // Stands for the client area's width and can be changed between two ShowModule calls. It
    // affects columns created afterwards, not those already present.
    int clientWidth = 800;

protected:
    int ClientWidth() const override { return clientWidth; }
    int ScrollBarWidth() const override { return 17; }
    // Counts first and then hands over to the base class, so the cells still receive their text.
    void WriteCell(int row, int column, const QString& text) override {
        ++writes;
        ExListCtrl::WriteCell(row, column, text);
    }
};

QStringList Headers(const ExListCtrl& grid) {
    QStringList out;
    for (int c = 0; c < grid.columnCount(); ++c)
        out << grid.horizontalHeaderItem(c)->text();
    return out;
}

// A cell that was never written may have no item at all, which reads the same as an empty text.
QString Cell(const ExListCtrl& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QString();
}

// Makes streams live by writing a value to row 0. Indexes start at 0 and stream numbers at 1,
// hence the i + 1. The value is zero so that the stream gets a column while its cells stay empty.
void Live(CModuleStatus& m, std::initializer_list<int> indexes) {
    for (int i : indexes)
        m.SetCounterValue(i + 1, 0, 0);
}

// Modules are added out of order, with 5 twice and one negative number, and the tabs must still
// end up sorted by number.
TEST(ModuleSet, AscendingTabsAndNoRepeats) {
    ExTabCtrl tabs;
    std::vector<bool> firstTab;
    for (int n : {5, 2, 9, 5, -3}) {
        // The caller prevents repeats by looking first, so the second 5 adds nothing and four tabs
        // remain. AddModuleTab returns true just for the tab that opens the empty strip.
        if (tabs.FindModule(n) == nullptr)
            firstTab.push_back(tabs.AddModuleTab(n));
    }
    ASSERT_EQ(tabs.count(), 4);
    EXPECT_EQ(firstTab, (std::vector<bool>{true, false, false, false}));
    const QStringList expected{"M.-3", "M.2", "M.5", "M.9"};
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_EQ(tabs.tabText(i), expected[i]);
        // mid(2) drops the "M." prefix, so "M.-3" gives -3 and the sign survives.
        EXPECT_EQ(tabs.GetTabModule(i)->moduleNumber, expected[i].mid(2).toInt());
    }
    EXPECT_EQ(tabs.FindModule(9), tabs.GetTabModule(3));
    EXPECT_EQ(tabs.FindModule(7), nullptr);
    EXPECT_EQ(tabs.GetTabModule(4), nullptr);
    // Module 5 starts at index 0 and moves to 1 and then 2 as modules 2 and -3 are inserted before
    // it. The selection must follow the module, not the index.
    EXPECT_EQ(tabs.GetSelectedModule()->moduleNumber, 5) << "the first tab added stays selected";
    tabs.DeleteModules();
    EXPECT_EQ(tabs.count(), 0);
}

// The number of stream columns equals the number of live streams, beside one caption column.
// Headers count positions, so live indexes 0 and 2 give the headers 1 and 2, not 1 and 3.
TEST(StatusGrid, ColumnsFollowTheLiveStreams) {
    TestGrid grid;
    CModuleStatus none(1), three(2), gap(3), five(4), two(5);
    Live(three, {0, 1, 2});
    Live(gap, {0, 2});
    Live(five, {0, 1, 2, 3, 4});
    Live(two, {0, 1});

    grid.ShowModule(&none);
    EXPECT_EQ(Headers(grid), QStringList{""});
    EXPECT_EQ(Cell(grid, 2, 0), QString::fromUtf8(AlarmLegend::Caption(2)));

    grid.ShowModule(&three);
    EXPECT_EQ(Headers(grid), (QStringList{"", "1", "2", "3"}));
    // 800 - 17 - 100 leaves 683, and 683 / 16 is 42 in whole numbers.
    EXPECT_EQ(grid.columnWidth(1), 42) << "(800 - 17 - 100) / 16";
    EXPECT_EQ(grid.columnWidth(0), 100);

    grid.ShowModule(&gap);
    EXPECT_EQ(Headers(grid), (QStringList{"", "1", "2"}));
    // With indexes 0 and 2 live there are two columns, and the second shows index 1, which has no
    // data and is therefore black. Columns follow the index order without skipping gaps.
    EXPECT_TRUE(grid.LookOf(5, 2).background == QColor(0, 0, 0)) << "column 2 shows index 1";

    grid.ShowModule(&five);
    // Going down to two streams removes columns 3 to 5. They are then created anew for the wider
    // client area, while columns 1 and 2 keep the width they had.
    grid.ShowModule(&two);
    EXPECT_EQ(Headers(grid), (QStringList{"", "1", "2"}));
    grid.clientWidth = 1000;
    grid.ShowModule(&five);
    EXPECT_EQ(Headers(grid), (QStringList{"", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(grid.columnWidth(2), 42) << "present columns keep their width";
    EXPECT_EQ(grid.columnWidth(3), 55) << "(1000 - 17 - 100) / 16";

    grid.clientWidth = 50;
    // Showing a module without streams first drops the stream columns, so the next call has to
    // create them at the narrow width. The formula would give a negative width there, 50 - 17 -
    // 100, and the minimum takes over.
    grid.ShowModule(&none);
    grid.ShowModule(&two);
    EXPECT_EQ(grid.columnWidth(1), ExListCtrl::kMinStreamColumnWidth);

    grid.ShowModule(nullptr);
    EXPECT_EQ(grid.columnCount(), 1);
}

// Zero is shown as an empty cell, so a counter falling to zero clears its text. Here stream 1
// holds 12, -5 and 0 and stream 2 the largest 32-bit value, which makes three writes for the first
// display.
TEST(StatusGrid, CellTextsAndWrites) {
    TestGrid grid;
    CModuleStatus m(1);
    m.SetCounterValue(1, 0, 12);
    m.SetCounterValue(1, 1, -5);
    m.SetCounterValue(1, 2, 0);
    m.SetCounterValue(2, 3, 2147483647);
    grid.ShowModule(&m);
    EXPECT_EQ(Cell(grid, 0, 1), "12");
    EXPECT_EQ(Cell(grid, 1, 1), "-5");
    EXPECT_EQ(Cell(grid, 2, 1), "");
    EXPECT_EQ(Cell(grid, 3, 2), "2147483647");
    EXPECT_EQ(grid.writes, 3) << "empty cells are not written";

    grid.writes = 0;
    grid.Refresh();
    EXPECT_EQ(grid.writes, 0) << "the same values twice write nothing";
    m.SetCounterValue(1, 0, 13);
    // Going from -5 to 0 counts as a write because the old text has to be cleared. Together with
    // 12 becoming 13 that makes two.
    m.SetCounterValue(1, 1, 0);
    grid.Refresh();
    EXPECT_EQ(grid.writes, 2);
    EXPECT_EQ(Cell(grid, 1, 1), "");

    // All marked no-data: columns stay, values stay visible; the first word
    // that arrives again shrinks the grid to one column at the next Refresh.
    m.MarkNoData(-1);
    // UpdateCells leaves the columns as they are. Only the later Refresh counts the live streams
    // again, finds one and goes from three columns to two.
    grid.UpdateCells();
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(Cell(grid, 0, 1), "13");
    m.SetCounterValue(1, 0, 14);
    grid.Refresh();
    EXPECT_EQ(grid.columnCount(), 2);
    EXPECT_EQ(Cell(grid, 0, 1), "14");
}

// Samples a point three pixels in from the cell's top left corner, to read the fill and not the
// border. The image is of the viewport, so it shares its coordinates with visualRect.
QRgb PixelIn(ExListCtrl& grid, int row, int column) {
    const QImage image = grid.viewport()->grab().toImage();
    const QRect rect = grid.visualRect(grid.model()->index(row, column));
    return image.pixel(rect.left() + 3, rect.top() + 3);
}

// Text is smoothed at its edges, so an exact match could fail. Each channel may differ by up to
// 39. QRect's right and bottom are inside the rectangle, hence the <= in both loops.
bool HasPixelNear(const QImage& image, const QRect& rect, QColor colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) < 40 &&
                std::abs(p.green() - colour.green()) < 40 &&
                std::abs(p.blue() - colour.blue()) < 40)
                return true;
        }
    }
    return false;
}

// Fixes which rule wins when several apply to a cell: no data comes before the red of row 19, and
// that red comes before the flag's colour.
TEST(StatusGrid, PaintsTheColourTable) {
    TestGrid grid;
    grid.show();
    CModuleStatus m(1);
    m.SetCounterValue(1, 0, 4);
    m.SetCounterFlag(1, 0, true);   // stream 0 row 0: flag set
    m.SetCounterFlag(1, 19, true);  // stream 0 row 19 flag set but ...
    m.SetCounterValue(3, 1, 1);     // stream 2 live
    // The order of these calls matters. Stream number 2 has to be written last for lastStream to
    // be index 1, which puts the red cell in column 2. The flag set on its row 19 must not turn
    // that cell green.
    m.SetCounterValue(2, 5, 1);     // stream 1 live, written last
    m.SetCounterFlag(2, 19, true);
    grid.ShowModule(&m);
    ASSERT_EQ(grid.columnCount(), 4);

    EXPECT_EQ(QColor(PixelIn(grid, 0, 1)), QColor(200, 255, 200)) << "flag set";
    EXPECT_EQ(QColor(PixelIn(grid, 1, 1)), QColor(255, 200, 200)) << "flag clear";
    EXPECT_EQ(QColor(PixelIn(grid, 19, 2)), QColor(255, 0, 0)) << "row 19 of lastStream";
    EXPECT_EQ(QColor(PixelIn(grid, 19, 1)), QColor(200, 255, 200)) << "row 19 elsewhere";
    EXPECT_EQ(QColor(PixelIn(grid, 4, 3)), QColor(255, 200, 200)) << "column 3 shows index 2";

    const QImage image = grid.viewport()->grab().toImage();
    const QRect caption = grid.visualRect(grid.model()->index(0, 0));
    EXPECT_TRUE(HasPixelNear(image, caption, QColor(0, 0, 200))) << "blue caption text";
    EXPECT_NE(QColor(image.pixel(caption.right() - 2, caption.bottom() - 2)), QColor(0, 0, 200))
        << "caption background is the list's own";
    const QRect value = grid.visualRect(grid.model()->index(0, 1));
    EXPECT_TRUE(HasPixelNear(image, value, QColor(0, 0, 0))) << "black value text";

    // MarkNoData takes a stream number, so 2 means index 1 and column 2. That column turns black
    // down to its row 19, which was red until now.
    m.MarkNoData(2);  // the last written stream loses its data: black wins over red
    grid.viewport()->repaint();
    EXPECT_EQ(QColor(PixelIn(grid, 19, 2)), QColor(0, 0, 0));
    EXPECT_EQ(QColor(PixelIn(grid, 3, 2)), QColor(0, 0, 0));
    const QImage dark = grid.viewport()->grab().toImage();
    EXPECT_TRUE(
        HasPixelNear(dark, grid.visualRect(grid.model()->index(5, 2)), QColor(255, 255, 255)))
        << "white text on black";

    CModuleStatus fresh(2);
    Live(fresh, {0});
    // Live has just made index 0 the last stream, which would paint row 19 of column 1 red.
    // Setting the field back to -1 must bring out the plain flag-clear colour.
    fresh.lastStream = -1;
    grid.ShowModule(&fresh);
    EXPECT_EQ(QColor(PixelIn(grid, 19, 1)), QColor(255, 200, 200)) << "lastStream -1: no red";
}

// Takes the fill near the lower left corner of the tab, inside the frame and away from the middle
// of the caption.
QColor TabPixel(ExTabCtrl& tabs, int index) {
    const QImage image = tabs.grab().toImage();
    const QRect r = tabs.tabRect(index);
    return image.pixelColor(r.left() + 5, r.bottom() - 5);
}

// Counts the cells asked to repaint at each step. The steps build on one another, so their order
// is part of the test.
TEST(StatusGrid, ColourChangesRequestTheirCellsOnly) {
    TestGrid grid;
    CModuleStatus m(1);
    Live(m, {0, 1});
    grid.ShowModule(&m);
    // Live wrote index 1 last, so setting a flag on stream 2 changes one cell and leaves the red
    // marker where it is. Clearing an already clear flag on stream 1 changes no flag, but moves
    // the marker: row 19 repaints in both columns, which makes 2. Losing all data blackens 2
    // columns of 20 rows, which makes 40.
    const struct {
        const char* step;
        std::function<void()> change;
        bool refresh;  // Refresh, as a reply does; else UpdateLooks, as ageing does
        int repaints;
    } steps[] = {
        {"NothingChanged", [] {}, true, 0},
        {"FlagOnly", [&] { m.SetCounterFlag(2, 4, true); }, true, 1},
        {"SameFlagAgain", [&] { m.SetCounterFlag(2, 4, true); }, true, 0},
        {"LastStreamMarkerMoves", [&] { m.SetCounterFlag(1, 4, false); }, true, 2},
        {"NoDataOnly", [&] { m.MarkNoData(-1); }, false, 40},
        {"NoDataTwice", [&] { m.MarkNoData(-1); }, false, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const int before = grid.LookRepaints();
        const int writes = grid.writes;
        s.change();
        s.refresh ? grid.Refresh() : grid.UpdateLooks();
        EXPECT_EQ(grid.LookRepaints() - before, s.repaints);
        EXPECT_EQ(grid.writes, writes) << "no text changed, none written";
        for (int c = 1; c < grid.columnCount(); ++c) {
            // ShownLook is what the grid last asked to paint and LookOf what the state demands
            // now. A difference would mean a cell left with an old colour although the count was
            // right.
            for (int r = 0; r < AlarmLegend::kRows; ++r)
                ASSERT_TRUE(grid.ShownLook(r, c) == grid.LookOf(r, c)) << r << "," << c;
        }
    }
}

TEST(TabStrip, StateChangesRequestTheirTabsOnly) {
    ExTabCtrl tabs;
    int last = -1;
    // The source captures the variable by reference, so a step can change the last reported module
    // without telling the strip. UpdateLooks has to ask for it again.
    tabs.SetLastReportedSource([&] { return last; });
    tabs.AddModuleTab(5);
    tabs.AddModuleTab(2);
    CModuleStatus* m2 = tabs.FindModule(2);
    CModuleStatus* m5 = tabs.FindModule(5);
    // Each step builds on the one before. When the last report moves from M.5 to the silent M.2,
    // only M.5 repaints, since no data outranks being last. Once M.2 gets data, it takes on the
    // look of the last module. Inserting M.1 at the front shifts both other tabs, yet costs one
    // repaint, so the remembered looks must move with their tabs.
    const struct {
        const char* step;
        std::function<void()> change;
        int repaints;
    } steps[] = {
        {"FirstLooks", [] {}, 2},
        {"NothingChanged", [] {}, 0},
        {"ModuleGetsData", [&] { m5->SetCounterValue(1, 0, 1); }, 1},
        {"ReportedLast", [&] { last = 5; }, 1},
        {"LastMovesToASilentModule", [&] { last = 2; }, 1},  // M.2 stays black
        {"SilentModuleGetsData", [&] { m2->SetCounterValue(1, 0, 1); }, 1},
        {"FallsSilent", [&] { m2->MarkNoData(-1); }, 1},
        {"InsertedBeforeTheOthers", [&] { tabs.AddModuleTab(1); }, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const int before = tabs.LookRepaints();
        s.change();
        tabs.UpdateLooks();
        EXPECT_EQ(tabs.LookRepaints() - before, s.repaints);
        for (int i = 0; i < tabs.count(); ++i)
            ASSERT_TRUE(tabs.ShownLook(i) == tabs.LookOf(i)) << "tab " << i;
    }
    tabs.DeleteModules();
}

// A tab has three states, in order of priority: no data, last reported, plain. The first two are
// bold.
TEST(TabStrip, PaintsEachModuleByItsState) {
    int lastReported = -1;
    ExTabCtrl tabs;
    tabs.SetLastReportedSource([&] { return lastReported; });
    tabs.resize(400, 30);
    tabs.show();
    for (int n : {3, 5, 7})
        tabs.AddModuleTab(n);
    const QColor platform = TabPixel(tabs, 2);
    EXPECT_EQ(TabPixel(tabs, 0), QColor(0, 0, 0)) << "a new module has no data";
    EXPECT_TRUE(tabs.LookOf(0).bold);

    tabs.FindModule(3)->SetCounterValue(1, 0, 1);
    tabs.FindModule(5)->SetCounterValue(1, 0, 1);
    tabs.repaint();
    // With -1 as the last reported number no module matches, so a tab with data gets the plain
    // look.
    EXPECT_NE(TabPixel(tabs, 0), QColor(255, 255, 0)) << "no red before the first reply";
    EXPECT_NE(TabPixel(tabs, 0), QColor(0, 0, 0));

    lastReported = 3;
    tabs.repaint();
    EXPECT_EQ(TabPixel(tabs, 0), QColor(255, 255, 0));
    EXPECT_TRUE(tabs.LookOf(0).bold);
    EXPECT_TRUE(HasPixelNear(tabs.grab().toImage(), tabs.tabRect(0), QColor(255, 0, 0)));

    lastReported = 5;
    tabs.repaint();
    EXPECT_EQ(TabPixel(tabs, 1), QColor(255, 255, 0));
    EXPECT_NE(TabPixel(tabs, 0), QColor(255, 255, 0)) << "M.3 back to plain";
    EXPECT_FALSE(tabs.LookOf(0).bold);
    // The inset by 3 pixels leaves out the tab's frame, whose dark lines could pass for caption
    // text.
    EXPECT_TRUE(HasPixelNear(tabs.grab().toImage(), tabs.tabRect(0).adjusted(3, 3, -3, -3),
                             QColor(0, 0, 0)))
        << "black caption";

    lastReported = 7;  // last reported but without data: the no-data rule wins
    tabs.repaint();
    EXPECT_EQ(TabPixel(tabs, 2), QColor(0, 0, 0));
    // Selecting a tab must not replace its state colour, or the operator would lose the no-data
    // sign on the very tab in view.
    tabs.setCurrentIndex(2);
    tabs.repaint();
    EXPECT_EQ(TabPixel(tabs, 2), QColor(0, 0, 0)) << "selection changes the frame only";
    (void)platform;
}

TEST(StatusGrid, StaleGreysEveryCellUntilLiveAgain) {
    TestGrid grid;
    grid.show();
    CModuleStatus m(1);
    m.SetCounterValue(1, 0, 4);
    m.SetCounterFlag(1, 0, true);  // stream 0 row 0: flag set
    m.SetCounterValue(2, 0, 1);    // stream 1 live ...
    m.SetCounterValue(3, 1, 1);    // stream 2 live, written last
    grid.ShowModule(&m);
    m.MarkNoData(2);  // ... and without data now
    grid.UpdateLooks();
    // One cell for each fill: flag set, flag clear, no data, and row 19 of the last written
    // stream, which is number 3 and so stands in column 3.
    const struct {
        int row, column;
        QRgb live;
    } cells[] = {
        {0, 1, colours::kFlagSetFill},
        {1, 1, colours::kFlagClearFill},
        {0, 2, colours::kNoDataFill},
        {19, 3, colours::kLastStreamFill},
    };
    for (const auto& c : cells)
        ASSERT_EQ(QColor(PixelIn(grid, c.row, c.column)), QColor(c.live))
            << c.row << "," << c.column;

    const int repaints = grid.LookRepaints();
    grid.SetStale(true);
    // Three stream columns of 20 rows make 60 requests. The caption column is not part of this
    // count, though its text is greyed as well.
    EXPECT_EQ(grid.LookRepaints(), repaints + 3 * 20) << "every stream cell asked to repaint";
    // A set drops duplicates, so a size of 4 proves that no two fills became the same grey.
    QSet<QRgb> greyed;
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_TRUE(grid.ShownLook(c.row, c.column) == grid.LookOf(c.row, c.column));
        const QColor shown(PixelIn(grid, c.row, c.column));
        EXPECT_EQ(shown, colours::Greyed(c.live));
        // The + 1 lets black pass: its saturation is 0, and the limit becomes 0 / 2 + 1 = 1. Pure
        // red has 255, so its greyed form may have 127 at most.
        EXPECT_LT(shown.hsvSaturation(), QColor(c.live).hsvSaturation() / 2 + 1) << "washed out";
        greyed.insert(shown.rgb());
    }
    EXPECT_EQ(greyed.size(), 4) << "the four looks stay apart";
    EXPECT_NE(grid.LookOf(0, 0).text, QColor(colours::kCaptionText)) << "captions greyed too";
    EXPECT_EQ(Cell(grid, 0, 1), "4") << "the values stay";

    grid.SetStale(false);
    for (const auto& c : cells)
        EXPECT_EQ(QColor(PixelIn(grid, c.row, c.column)), QColor(c.live))
            << c.row << "," << c.column;
    EXPECT_EQ(grid.LookOf(0, 0).text, QColor(colours::kCaptionText));
}

// Whether any pixel of rect, but its top and bottom lines, is darker than
// the fills and the grid's lines.
bool HasInk(const QImage& image, const QRect& rect) {
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // The pale fills lie well above this limit: (255, 200, 200) has a lightness of 227.
            // Black digits fall below it.
            if (image.pixelColor(x, y).lightness() < 150)
                return true;
        }
    }
    return false;
}

TEST(StatusGrid, AWideValueIsShrunkOrElidedNeverCut) {
    constexpr int kRow = 15;  // FISU
    const QString value = "1865073";
    TestGrid grid;
    grid.show();
    CModuleStatus m(1);
    // Both neighbours get their value in row 0, which makes them live but leaves their cells in
    // the tested row empty. Digits spilling out of column 2 would be seen there.
    m.SetCounterValue(1, 0, 1);  // streams 0 and 2 live, their FISU cells empty
    m.SetCounterValue(3, 0, 1);
    m.SetCounterValue(2, kRow, 1865073);
    grid.ShowModule(&m);
    ASSERT_EQ(grid.columnCount(), 4);
    const int full = QFontMetrics(grid.font()).horizontalAdvance(value);
    // The widths derive from the measured text, so they suit whatever font is installed. Four
    // pixels of a cell are not available to text: full + 12 leaves room to spare, while full * 9 /
    // 10 + 4 leaves nine tenths of the need and forces a smaller font.
    const struct {
        const char* name;
        int width;
        bool whole;
        bool smaller;
    } cases[] = {
        {"Fits", full + 12, true, false},
        {"ShrunkToFit", full * 9 / 10 + 4, true, true},
        {"Elided", ExListCtrl::kMinStreamColumnWidth, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid.setColumnWidth(2, c.width);
        const QImage image = grid.viewport()->grab().toImage();
        const TextFit::Fitted drawn = grid.Drawn(kRow, 2);
        const QRect cell = grid.visualRect(grid.model()->index(kRow, 2));
        EXPECT_TRUE(HasInk(image, cell)) << "drawn";
        // Looks at a strip two pixels wide at either side of the cell. Ink there would mean a
        // digit running into the edge.
        EXPECT_FALSE(HasInk(image, QRect(cell.left(), cell.top(), 2, cell.height())) ||
                     HasInk(image, QRect(cell.right() - 2, cell.top(), 2, cell.height())))
            << "no digit cut at the cell's edges";
        EXPECT_EQ(drawn.whole, c.whole);
        EXPECT_EQ(drawn.font.pointSizeF() < grid.font().pointSizeF(), c.smaller);
        EXPECT_LE(QFontMetrics(drawn.font).horizontalAdvance(drawn.text), c.width - 4)
            << "inside the cell: " << drawn.text.toStdString();
        if (c.whole) {
            EXPECT_EQ(drawn.text, value);
        } else {
            ASSERT_TRUE(drawn.text.endsWith(QChar(0x2026))) << drawn.text.toStdString();
            // Without its closing ellipsis the drawn text must be the start of the value, so the
            // digits kept are the highest ones.
            EXPECT_TRUE(value.startsWith(drawn.text.chopped(1))) << "the leading digits";
        }
        for (int beside : {1, 3}) {
            EXPECT_FALSE(HasInk(
                image, grid.visualRect(grid.model()->index(kRow, beside)).adjusted(1, 0, -1, 0)))
                << "no digit in the empty cell beside it, column " << beside;
        }
        EXPECT_EQ(Cell(grid, kRow, 2), value) << "the cell's own text stays whole";
    }
}

// The growth is the difference between the two values written: 1865073 - 1800000 = 65073. A
// positive growth has a plus sign, zero has none.
TEST(StatusGrid, ACellsTipHoldsTheWholeValueAndItsGrowth) {
    TestGrid grid;
    grid.show();
    CModuleStatus m(1);
    m.SetCounterValue(1, 15, 1800000);
    m.SetCounterValue(1, 15, 1865073);
    m.SetCounterValue(1, 3, 0);
    grid.ShowModule(&m);
    grid.setColumnWidth(1, ExListCtrl::kMinStreamColumnWidth);
    // The thousands are separated by no-break spaces, so a number cannot be split over two lines
    // of the tip.
    const QString nbsp = QString::fromUtf8("\u00a0");
    EXPECT_EQ(grid.CellTip(15, 1), Captions()[15] + "\nПоток 1: 1" + nbsp + "865" + nbsp +
                                       "073\nПрирост с запуска программы: +65" + nbsp + "073");
    // The cell is empty for a zero, but the tip spells the 0 out.
    EXPECT_EQ(grid.CellTip(3, 1), Captions()[3] + "\nПоток 1: 0\nПрирост с запуска программы: 0");
    EXPECT_EQ(grid.CellTip(15, 0), QString()) << "a caption keeps its own tip";

    const QRect cell = grid.visualRect(grid.model()->index(15, 1));
    // The event goes straight to the viewport, as hovering would send it, so the test covers the
    // grid's own handling and not just the text from CellTip.
    QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(grid.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), grid.CellTip(15, 1));
    // The tip is global to the application and is hidden here so that it does not outlast this
    // test.
    QToolTip::hideText();

    grid.ShowModule(nullptr);
    EXPECT_EQ(grid.CellTip(15, 1), QString());
}

TEST(TabStrip, StaleGreysEveryTabUntilLiveAgain) {
    int lastReported = 5;
    ExTabCtrl tabs;
    tabs.SetLastReportedSource([&] { return lastReported; });
    tabs.resize(400, 30);
    tabs.show();
    for (int n : {3, 5, 7})
        tabs.AddModuleTab(n);
    tabs.FindModule(5)->SetCounterValue(1, 0, 1);
    tabs.FindModule(7)->SetCounterValue(1, 0, 1);
    tabs.UpdateLooks();
    // Copies of the looks before greying: M.3 silent, M.5 last reported, M.7 plain. They serve to
    // show that greying changes the text colour but not the weight, and that it is fully undone.
    const ExTabCtrl::TabLook live[] = {tabs.LookOf(0), tabs.LookOf(1), tabs.LookOf(2)};
    tabs.SetStale(true);
    EXPECT_EQ(TabPixel(tabs, 0), colours::Greyed(colours::kSilentTabFill));
    EXPECT_EQ(TabPixel(tabs, 1), colours::Greyed(colours::kLastModuleFill));
    for (int i = 0; i < 3; ++i) {
        // UpdateLooks is not called after SetStale, so SetStale itself has to bring the shown
        // looks up to date.
        EXPECT_TRUE(tabs.ShownLook(i) == tabs.LookOf(i)) << "repainted " << i;
        EXPECT_NE(tabs.LookOf(i).text, live[i].text) << "text greyed " << i;
        EXPECT_EQ(tabs.LookOf(i).bold, live[i].bold) << i;
    }
    tabs.SetStale(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tabs.LookOf(i) == live[i]) << i;
    EXPECT_EQ(TabPixel(tabs, 1), QColor(colours::kLastModuleFill));
    tabs.DeleteModules();
}

TEST(FitLabel, ShrinksThenElidesButKeepsItsText) {
    const QString text =
        QString::fromUtf8("Неправильный пароль. Закройте программу и запустите заново.");
    FitLabel label(text);
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
    label.show();
    const int full = QFontMetrics(label.font()).horizontalAdvance(text);
    // The width taken by frame and margins. Adding it to the wanted room when resizing gives the
    // text exactly that many pixels.
    const int chrome = label.width() - label.TextRoom();
    const struct {
        const char* name;
        int room;
        bool whole, smaller;
    } cases[] = {
        {"Fits", full + 4, true, false},
        {"Shrunk", full * 85 / 100, true, true},
        {"Elided", full / 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label.resize(c.room + chrome, label.height());
        ASSERT_EQ(label.TextRoom(), c.room);
        // Grabbing paints the label at its new width, so Drawn then describes this case's picture.
        label.grab();
        const TextFit::Fitted& drawn = label.Drawn();
        EXPECT_EQ(drawn.whole, c.whole);
        EXPECT_EQ(drawn.font.pointSizeF() < label.font().pointSizeF(), c.smaller);
        EXPECT_LE(QFontMetrics(drawn.font).horizontalAdvance(drawn.text), c.room);
        EXPECT_EQ(drawn.text == text, c.whole) << drawn.text.toStdString();
        if (!c.whole) {
            EXPECT_TRUE(drawn.text.endsWith(QChar(0x2026)));
        }
        EXPECT_EQ(label.text(), text) << "the text itself stays whole";
    }
}

TEST(MessageBoxes, WideEnoughForTheirCaptionsWhole) {
    struct Seen {
        QString caption, text;
        int width = 0, room = 0, boldCaption = 0;
    };
    // Show and Ask block until their box is closed, so the look at the box has to be queued
    // beforehand. The zero timer fires in the box's own event loop, fills seen through the
    // reference and closes the box with No, which makes Ask return false.
    const auto watch = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen.caption = box->windowTitle();
            seen.text = box->text();
            seen.width = box->width();
            seen.room = MessageBoxPrompts::CaptionRoom(*box);
            // Measures the caption in bold, as a title bar may draw it wider than the box's own
            // font would.
            QFont bold = box->font();
            bold.setBold(true);
            seen.boldCaption = QFontMetrics(bold).horizontalAdvance(seen.caption);
            box->done(QMessageBox::No);
        });
    };
    // The long caption comes with a text of one character, so the width must follow the caption
    // and not the message.
    const struct {
        const char* name;
        QString text, caption;
        bool ask;
    } cases[] = {
        {"RefusedLogin", "Неправильный пароль", "kolt-linewise", false},
        {"LongCaption", "?", "Менеджер соединений: очень длинный заголовок окна", false},
        {"Question", "Сбросить?", "kolt-linewise", true},
    };
    MessageBoxPrompts prompts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        watch(seen);
        if (c.ask) {
            EXPECT_FALSE(prompts.Ask(nullptr, c.text, c.caption));
        } else {
            prompts.Show(nullptr, c.text, c.caption, IPrompts::Icon::None);
        }
        EXPECT_EQ(seen.caption, c.caption) << "byte for byte";
        EXPECT_EQ(seen.text, c.text);
        EXPECT_GE(seen.room, seen.boldCaption + 100) << "the title bar's icon and buttons";
        EXPECT_GE(seen.width, seen.room);
    }
}

// Walks through the choice of folder in order: home while there is no documents folder, then
// documents, then the folder of the last saved file, and documents again once that folder is gone.
TEST(SaveFolder, DocumentsFirstThenWhereTheLastFileWentNeverTheCurrentFolder) {
    PrivateSettings settings;
    TempDir home;
    // HOME belongs to the whole process. The test points it at a temporary folder and puts the old
    // value back at its end.
    const QByteArray oldHome = qgetenv("HOME");
    test::SetEnv("HOME", home.path);
    const QString documents = QString::fromStdString(home.File("Documents"));
    const QString elsewhere = QString::fromStdString(home.File("exports"));
    QDir().mkpath(elsewhere);
    const QString current = QDir::currentPath();

    // No documents folder: the home folder.
    EXPECT_EQ(MessageBoxPrompts::SavePath("journal.csv"),
              QString::fromStdString(home.File("journal.csv")));
    QDir().mkpath(documents);
    // Makes sure that Qt derives the documents folder from the changed HOME; otherwise the paths
    // expected below would mean nothing.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents);
    EXPECT_EQ(MessageBoxPrompts::SavePath("journal.csv"), documents + "/journal.csv");
    // Folders in the proposed name are dropped, so "../../x/snapshot.csv" cannot lead out of the
    // chosen folder.
    EXPECT_EQ(MessageBoxPrompts::SavePath("../../x/snapshot.csv"), documents + "/snapshot.csv")
        << "a name only";

    // Takes the path of a file but remembers its folder. The file itself does not exist here, only
    // the folder does.
    MessageBoxPrompts::RememberSaveFolder(elsewhere + "/snapshot-M.2.csv");
    EXPECT_EQ(MessageBoxPrompts::SavePath("journal.csv"), elsewhere + "/journal.csv");
    QDir(elsewhere).removeRecursively();
    EXPECT_EQ(MessageBoxPrompts::SavePath("journal.csv"), documents + "/journal.csv")
        << "a folder that is gone";
    EXPECT_FALSE(MessageBoxPrompts::SavePath("journal.csv").startsWith(current + "/journal"));
    test::SetEnv("HOME", oldHome.toStdString());
}

}  // namespace
}  // namespace kolt
