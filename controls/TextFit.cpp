#include "controls/TextFit.h"

#include <QFontMetrics>
#include <cmath>

namespace kolt {

namespace {

// One step down: half a point, or a pixel for a font sized in pixels.
constexpr double kPointStep = 0.5;

bool Fits(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).horizontalAdvance(text) <= width;
}

}  // namespace

TextFit::Fitted TextFit::Fit(const QString& text, const QFont& font, int width,
                             Qt::TextElideMode elide, double leastShare) {
    if (Fits(text, font, width))
        return {font, text, true};
    QFont smaller(font);
    const bool points = font.pointSizeF() > 0;
    const double size = points ? font.pointSizeF() : font.pixelSize();
    const double step = points ? kPointStep : 1.0;
    const double least = size * leastShare;
    // Start near the size the width allows, then step down to the first fit.
    const int advance = std::max(QFontMetrics(font).horizontalAdvance(text), 1);
    double tried = std::min(size - step, std::floor(size * width / advance / step) * step + step);
    for (; tried >= least; tried -= step) {
        if (points) {
            smaller.setPointSizeF(tried);
        } else {
            smaller.setPixelSize(static_cast<int>(tried));
        }
        if (Fits(text, smaller, width))
            return {smaller, text, true};
    }
    if (points) {
        smaller.setPointSizeF(least);
    } else {
        smaller.setPixelSize(std::max(1, static_cast<int>(std::ceil(least))));
    }
    return {smaller, QFontMetrics(smaller).elidedText(text, elide, std::max(width, 0)), false};
}

}  // namespace kolt
