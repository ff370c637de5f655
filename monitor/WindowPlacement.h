#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace kolt {

// Where the monitor's windows stand and how large they are on the screens:
// the frame allowed for before a window is shown, the fit to the screen it
// opens on, and for the main windows each one's place kept in the user's
// settings, a first window opening in a cascade from the one placed last.
class WindowPlacement {
public:
    // A title bar and borders, for a window's frame before it is shown.
    static constexpr QSize kFrameGuess{16, 40};
    // A first window opens this far right and down of the window placed last.
    static constexpr int kCascadeOffset = 32;

    // What gives way when the screen is smaller than the window's least size.
    enum class Least {
        FollowsTheScreen,  // the least size shrinks with the window
        KeptByTheLayout,   // never below what the window's layout needs
    };
    // A screen: all of it, and the part windows may take.
    struct Screen {
        QRect geometry;
        QRect available;
    };

    // The window and its frame: known once the window is shown; before that,
    // a guess.
    static QSize FrameSize(const QWidget& window);
    // A window larger than the screen shrinks to fit it (no screen: as is).
    static void FitScreen(QWidget& window, const QScreen* screen, Least least);

    // Where a window opens with the frame size given, from its own place
    // kept and the place of the window placed last; nothing when neither is
    // known. Its own place while a screen shows it; the cascade starts again
    // at a screen's edge; a place off every screen is brought onto the
    // first screen (the primary one).
    static std::optional<QPoint> WhereToOpen(std::optional<QPoint> own, std::optional<QPoint> last,
                                             QSize frame, const std::vector<Screen>& screens);
    // The application's screens, the primary one first.
    static std::vector<Screen> Screens();

    // A main window of its own name (UTF-8) where it stood last, fitted to
    // the screen it opens on; its place kept for its next start and for the
    // cascade of the next new one.
    static void Restore(QWidget& window, const QString& name);
    static void Save(const QWidget& window, const QString& name);
};

}  // namespace kolt
