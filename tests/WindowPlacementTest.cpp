/*
 * Checks where a window opens and how it is shrunk to its screen. WhereToOpen gets the screens as
 * plain rectangles, so its cases, among them a screen that is gone or none at all, do not depend
 * on the machine's displays. FitScreen is tried on real widgets against the primary screen, once
 * for each way of treating the least size.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "monitor/WindowPlacement.h"

namespace kolt::test {
namespace {

using Screen = WindowPlacement::Screen;
constexpr int kOffset = WindowPlacement::kCascadeOffset;

// Two screens side by side, each with a task bar along its bottom.
const std::vector<Screen> kScreens = {
    {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 984)},
};

TEST(WindowPlacement, WhereAWindowOpensFromItsOwnPlaceOrTheCascade) {
    // The cascade turns where this frame would cross the usable area. From x 1100 it ends at 1900
    // of 1920, so the offset takes it over the edge and x returns to 0. From (2400, 400) on the
    // second screen it already reaches 3200, the right edge, and 1000, below 984, so both
    // coordinates start again at (1920, 0).
    const QSize frame(800, 600);
    struct Case {
        const char* what;
        std::optional<QPoint> own, last;
        std::vector<Screen> screens;
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        {"nothing kept: where the system puts it", {}, {}, kScreens, {}},
        {"its own place", QPoint(100, 50), QPoint(400, 400), kScreens, QPoint(100, 50)},
        {"its own place on the second screen", QPoint(2000, 100), {}, kScreens, QPoint(2000, 100)},
        {"its own place even where it does not fit whole",
         QPoint(1800, 1000),
         {},
         kScreens,
         QPoint(1800, 1000)},
        {"its own place on a screen gone: onto the first, whole",
         QPoint(5000, 100),
         {},
         kScreens,
         QPoint(1920 - 800, 100)},
        {"gone above and left", QPoint(-3000, -3000), {}, kScreens, QPoint(0, 0)},
        {"a new one offset from the last",
         {},
         QPoint(100, 50),
         kScreens,
         QPoint(100 + kOffset, 50 + kOffset)},
        {"the cascade starts again at the right edge",
         {},
         QPoint(1100, 50),
         kScreens,
         QPoint(0, 50 + kOffset)},
        {"and at the bottom edge", {}, QPoint(100, 420), kScreens, QPoint(100 + kOffset, 0)},
        {"the cascade on the last one's screen", {}, QPoint(2400, 400), kScreens, QPoint(1920, 0)},
        {"a window wider than the screen keeps the offset",
         {},
         QPoint(10, 10),
         {{QRect(0, 0, 640, 480), QRect(0, 0, 640, 480)}},
         QPoint(10 + kOffset, 10 + kOffset)},
        {"the last one off every screen: onto the first",
         {},
         QPoint(-3000, 100),
         kScreens,
         QPoint(0, 100 + kOffset)},
        {"no screen at all: the place as kept", QPoint(5000, 5000), {}, {}, QPoint(5000, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QPoint> at =
            WindowPlacement::WhereToOpen(c.own, c.last, frame, c.screens);
        // Checked before the points: past this line either both hold a place or neither does, so
        // reading the expected one is valid whenever there is a result.
        ASSERT_EQ(at.has_value(), c.expected.has_value());
        if (at) {
            EXPECT_EQ(*at, *c.expected) << at->x() << "," << at->y();
        }
    }
}

TEST(WindowPlacement, AWindowLargerThanTheScreenShrinksToFitIt) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // A widget's size leaves out the window frame, so an allowance for the frame is taken off the
    // usable area first.
    const QSize room = screen->availableGeometry().size() - WindowPlacement::kFrameGuess;
    const QSize huge = room + QSize(500, 300);

    // The main window's least size gives way.
    QWidget main;
    // Qt does not resize a widget below its minimum, so the window can reach the room only if
    // FitScreen lowers the minimum too.
    main.setMinimumSize(huge);
    main.resize(huge);
    WindowPlacement::FitScreen(main, screen, WindowPlacement::Least::FollowsTheScreen);
    EXPECT_EQ(main.size(), room);
    EXPECT_EQ(main.minimumSize(), room);

    // A tool window's layout does not.
    QWidget tool;
    auto* layout = new QVBoxLayout(&tool);
    auto* wide = new QLabel(&tool);
    // The label makes the layout need more width than there is room for. The height can shrink to
    // the room, but the width must stop at the layout's hint.
    wide->setMinimumWidth(room.width() + 100);
    layout->addWidget(wide);
    tool.resize(huge);
    WindowPlacement::FitScreen(tool, screen, WindowPlacement::Least::KeptByTheLayout);
    EXPECT_EQ(tool.height(), room.height());
    EXPECT_EQ(tool.width(), tool.minimumSizeHint().width()) << "as wide as its layout needs";

    // A window that fits stays as it is.
    QWidget small;
    small.resize(200, 100);
    for (auto least :
         {WindowPlacement::Least::FollowsTheScreen, WindowPlacement::Least::KeptByTheLayout}) {
        WindowPlacement::FitScreen(small, screen, least);
        EXPECT_EQ(small.size(), QSize(200, 100));
    }
}

}  // namespace
}  // namespace kolt::test
