/*
 * Builds the application's icon on the first call and returns the same one afterwards, its
 * pictures read from the resources when KOLT_APP_ICON_PNG is defined and otherwise rendered from
 * the SVG. The first call must come after the QApplication exists, since pixmaps need it.
 */
#include "monitor/AppIcon.h"

#ifdef KOLT_APP_ICON_PNG
#include <QDir>
#else
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "AppIconSvg.h"
#endif

namespace kolt {

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon drawn;
#ifdef KOLT_APP_ICON_PNG
        // Drawn from the SVG when the program was built.
        const QDir pictures(":/app-icon");
        for (const QString& file : pictures.entryList(QDir::Files))
            drawn.addFile(pictures.filePath(file));
#else
        QSvgRenderer renderer(QByteArray(resources::kAppIconSvg));
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            // Painting has to end before the pixmap is copied into the icon.
            painter.end();
            drawn.addPixmap(pixmap);
        }
#endif
        return drawn;
    }();
    return icon;
}

}  // namespace kolt
