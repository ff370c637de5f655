#pragma once

#include <QFont>
#include <QString>
#include <Qt>

namespace kolt {

// A line of text fitted to a width: in the given font when it fits, else in
// the largest smaller font, down to a least share of the given size, that
// holds it whole; only when even that is too wide is it elided with "…".
// So a number is never drawn cut, nor into its neighbour's room.
class TextFit {
public:
    static constexpr double kLeastShare = 0.7;  // of the given font's size

    struct Fitted {
        QFont font;
        QString text;
        bool whole = true;  // the text as given, not elided
    };

    static Fitted Fit(const QString& text, const QFont& font, int width,
                      Qt::TextElideMode elide = Qt::ElideRight, double leastShare = kLeastShare);
};

}  // namespace kolt
