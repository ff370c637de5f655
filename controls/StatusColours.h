#pragma once

#include <QColor>

namespace kolt::colours {

// The status grid's cells: caption text; a stream without data; the last
// row of the stream written last; a counter with its flag set or clear.
inline constexpr QRgb kCaptionText = qRgb(0, 0, 200);
inline constexpr QRgb kNoDataText = qRgb(255, 255, 255);
inline constexpr QRgb kNoDataFill = qRgb(0, 0, 0);
inline constexpr QRgb kLastStreamText = qRgb(255, 255, 255);
inline constexpr QRgb kLastStreamFill = qRgb(255, 0, 0);
inline constexpr QRgb kCounterText = qRgb(0, 0, 0);
inline constexpr QRgb kFlagSetFill = qRgb(200, 255, 200);
inline constexpr QRgb kFlagClearFill = qRgb(255, 200, 200);

// The module tabs: without a live stream; the module reported last; others.
inline constexpr QRgb kSilentTabText = qRgb(255, 255, 255);
inline constexpr QRgb kSilentTabFill = qRgb(0, 0, 0);
inline constexpr QRgb kLastModuleText = qRgb(255, 0, 0);
inline constexpr QRgb kLastModuleFill = qRgb(255, 255, 0);
inline constexpr QRgb kTabText = qRgb(0, 0, 0);
// Over any of them, a module with streams in alarm: a bar and their count.
inline constexpr QRgb kAlarmMarkFill = qRgb(255, 0, 0);
inline constexpr QRgb kAlarmMarkText = qRgb(255, 255, 255);
// ... amber once all of them are acknowledged.
inline constexpr QRgb kSeenAlarmMarkFill = qRgb(230, 140, 0);

// While the link is down the same looks are drawn greyed: each fill washed
// out toward a light grey of its own lightness (a trace of its hue stays),
// the text in a grey that stands out from it.
inline QColor Greyed(QRgb fill) {
    const int grey = 176 + qGray(fill) * 64 / 255;
    const auto wash = [grey](int channel) { return (channel + 3 * grey) / 4; };
    return QColor(wash(qRed(fill)), wash(qGreen(fill)), wash(qBlue(fill)));
}
inline QColor GreyedText(const QColor& fill) {
    return qGray(fill.rgb()) < 150 ? QColor(230, 230, 230) : QColor(110, 110, 110);
}

}  // namespace kolt::colours
