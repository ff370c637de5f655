/*
 * Decides where a window opens and how large it may be, from places kept in the settings. Restore
 * reads the window's own place and the one saved last under any name, lets WhereToOpen choose,
 * fits the size to the screen there and moves the window. WhereToOpen works on plain values, so
 * its rules need no real screens.
 */
#include "monitor/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>
#include <algorithm>

#include "controls/UserSettings.h"

namespace kolt {

namespace {

constexpr char kLastPositionKey[] = "Windows/LastPosition";

// The encoding keeps a slash in the name from opening a further settings group: "A/B" becomes
// "A%2FB".
QString PositionKey(const QString& name) {
    return "Windows/" + QString::fromLatin1(QUrl::toPercentEncoding(name)) + "/Position";
}

const WindowPlacement::Screen* ScreenAt(const std::vector<WindowPlacement::Screen>& screens,
                                        QPoint at) {
    for (const auto& screen : screens) {
        if (screen.geometry.contains(at))
            return &screen;
    }
    return nullptr;
}

// A key not yet written gives an invalid variant, which does not convert and so counts as no
// place.
std::optional<QPoint> PointIn(const QVariant& value) {
    if (!value.canConvert<QPoint>())
        return std::nullopt;
    return value.toPoint();
}

}  // namespace

QSize WindowPlacement::FrameSize(const QWidget& window) {
    return window.isVisible() ? window.frameGeometry().size() : window.size() + kFrameGuess;
}

void WindowPlacement::FitScreen(QWidget& window, const QScreen* screen, Least least) {
    if (screen == nullptr)
        return;
    // The room for the content alone: 1920x1040 available less a guessed frame of 16x40 leaves
    // 1904x1000.
    const QSize room = screen->availableGeometry().size() - (FrameSize(window) - window.size());
    if (least == Least::FollowsTheScreen) {
        const QSize fits = window.minimumSize().boundedTo(room);
        // The least size has to give way first, as Qt never resizes a window below it.
        if (fits != window.minimumSize())
            window.setMinimumSize(fits);
        if (window.width() > room.width() || window.height() > room.height())
            window.resize(window.size().boundedTo(room));
    } else {
        // With a layout's hint larger than the room, the window stays larger than the screen.
        window.resize(window.size().boundedTo(room.expandedTo(window.minimumSizeHint())));
    }
}

std::optional<QPoint> WindowPlacement::WhereToOpen(std::optional<QPoint> own,
                                                   std::optional<QPoint> last, QSize frame,
                                                   const std::vector<Screen>& screens) {
    QPoint at;
    const Screen* screen = nullptr;
    bool cascade = false;
    if (own) {
        at = *own;
        // Only the top left corner is tested, so a window hanging over an edge returns to its
        // place.
        if (ScreenAt(screens, at) != nullptr)
            return at;
    } else if (last) {
        at = *last + QPoint(kCascadeOffset, kCascadeOffset);
        screen = ScreenAt(screens, *last);
        cascade = true;
    } else {
        return std::nullopt;
    }
    if (screen == nullptr && !screens.empty())
        screen = &screens.front();
    if (screen == nullptr)
        return at;
    // QRect's right() is left + width - 1, hence the + 1 below: in a room 1920 wide, a frame 800
    // wide at x = 1132 would end at 1932, so it goes to the left edge.
    const QRect room = screen->available;
    // Past the screen's edge the cascade starts again at that edge.
    if (cascade && at.x() + frame.width() > room.right() + 1 && frame.width() <= room.width())
        at.setX(room.left());
    if (cascade && at.y() + frame.height() > room.bottom() + 1 && frame.height() <= room.height())
        at.setY(room.top());
    if (ScreenAt(screens, at) != nullptr)
        return at;
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires;
    // a frame wider than the room starts at its left edge.
    at.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
    at.setY(
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    return at;
}

std::vector<WindowPlacement::Screen> WindowPlacement::Screens() {
    std::vector<Screen> out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        out.push_back({primary->geometry(), primary->availableGeometry()});
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            out.push_back({screen->geometry(), screen->availableGeometry()});
    }
    return out;
}

void WindowPlacement::Restore(QWidget& window, const QString& name) {
    // Its place is its position; its size fits the screen it opens on.
    const auto settings = UserSettings::Open();
    const std::optional<QPoint> at =
        WhereToOpen(PointIn(settings->value(PositionKey(name))),
                    PointIn(settings->value(kLastPositionKey)), FrameSize(window), Screens());
    // With no place known, size and position are left as they are.
    if (!at)
        return;
    const QScreen* on = QGuiApplication::screenAt(*at);
    FitScreen(window, on ? on : QGuiApplication::primaryScreen(), Least::FollowsTheScreen);
    window.move(*at);
}

void WindowPlacement::Save(const QWidget& window, const QString& name) {
    const auto settings = UserSettings::Open();
    // pos() is the frame's corner, the same point that move() takes in Restore.
    settings->setValue(PositionKey(name), window.pos());
    settings->setValue(kLastPositionKey, window.pos());
}

}  // namespace kolt
