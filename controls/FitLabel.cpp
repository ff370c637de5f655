#include "controls/FitLabel.h"

#include <QPainter>
#include <QStyle>

namespace kolt {

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QRect FitLabel::TextRect() const {
    // As QLabel places it: the margin, and an indent of half an "x" when
    // framed and none is set.
    const int shift = indent() >= 0      ? indent()
                      : frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                         : 0;
    const int side = margin() + shift;
    return contentsRect().adjusted(side, margin(), -side, -margin());
}

int FitLabel::TextRoom() const {
    return TextRect().width();
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = TextRect();
    drawn = TextFit::Fit(text(), font(), room.width());
    painter.setFont(drawn.font);
    style()->drawItemText(&painter, room, static_cast<int>(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), drawn.text, foregroundRole());
}

}  // namespace kolt
