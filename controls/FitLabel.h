#pragma once

#include <QLabel>

#include "controls/TextFit.h"

namespace kolt {

// A label of one line that draws its whole text in a smaller font where the
// text is wider than the label, and elides it only beyond that; text() is
// always the whole text.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(const QString& text, QWidget* parent = nullptr);

    // What it was last painted with.
    const TextFit::Fitted& Drawn() const { return drawn; }
    // The width the text is fitted to.
    int TextRoom() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;
    TextFit::Fitted drawn;
};

}  // namespace kolt
