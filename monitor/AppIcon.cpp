#include "monitor/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "AppIconSvg.h"

namespace kolt {

QIcon AppIcon() {
    static const QIcon icon = [] {
        QIcon drawn;
        QSvgRenderer renderer(QByteArray(resources::kAppIconSvg));
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            renderer.render(&painter);
            painter.end();
            drawn.addPixmap(pixmap);
        }
        return drawn;
    }();
    return icon;
}

}  // namespace kolt
