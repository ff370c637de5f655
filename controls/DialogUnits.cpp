/*
 * Turns template measures into pixels with two base sizes, taken from the font when the object is
 * built. FixedDialog sets the dialog's font before measuring it, so the frame and the controls
 * placed with the returned object share one scale.
 */
#include "controls/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

namespace kolt {

namespace {
constexpr int kTemplatePointSize = 8;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Rounds a·b/c to the nearest integer, as the platform's conversion does.
int MulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so that it cannot overflow, and halves round away from zero:
    // 7 units at base width 6 give 42 / 4, hence 11, and -7 give -11.
    const long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}
}  // namespace

QFont DialogUnits::DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(kTemplatePointSize);
    return font;
}

DialogUnits DialogUnits::FixedDialog(QDialog& dialog, const char* caption, int width, int height) {
    dialog.setFont(DialogFont());
    const DialogUnits du(dialog.font());
    dialog.setWindowTitle(QString::fromUtf8(caption));
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(du.Size(width, height));
    return du;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded.
    baseWidth = (metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / 26 + 1) / 2;
    baseHeight = metrics.height();
}

int DialogUnits::X(int units) const {
    return MulDiv(units, baseWidth, 4);
}

int DialogUnits::Y(int units) const {
    return MulDiv(units, baseHeight, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const {
    return QSize(X(width), Y(height));
}

}  // namespace kolt
