#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QSize>

namespace kolt {

// Dialog templates are laid out in dialog units: a quarter of the dialog
// font's average character width across, an eighth of its height down. Every
// window converts its template here.
class DialogUnits {
public:
    // The dialogs' font: the templates' 8-point sans serif.
    static QFont DialogFont();

    // Gives a modal dialog of a template its font, caption, frame and fixed
    // size in dialog units; the conversion for its controls.
    static DialogUnits FixedDialog(QDialog& dialog, const char* caption, int width, int height);

    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;

    int BaseWidth() const { return baseWidth; }
    int BaseHeight() const { return baseHeight; }

private:
    int baseWidth;
    int baseHeight;
};

}  // namespace kolt
