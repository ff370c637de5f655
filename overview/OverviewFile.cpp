/*
 * Turns overview maps into PNG or PDF through OverviewPainter, which lays out and draws in pixels.
 * Render makes one picture in memory; WritePdf writes many pages straight to a file, asking its
 * callback for one map at a time. Both first make sure of a Qt application, and both keep a map on
 * one page, Render by a finer resolution and WritePdf by scaling the drawing.
 */
#include "overview/OverviewFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cctype>

#include "journal/JournalOverview.h"
#include "overview/GuiForDrawing.h"
#include "overview/OverviewPainter.h"
#include "resources/Texts.h"

namespace kolt {

namespace {

constexpr int kPixelSize = 12;            // the picture's font
constexpr int kScreenDpi = 96;            // a picture pixel on a PDF page
constexpr double kMaxPagePoints = 14400;  // PDF's largest page side, 200 inches

}  // namespace

bool OverviewFile::FormatOf(const std::string& path, Format& format) {
    // Separators are searched for too, so that a dot in a folder's name is not taken for an
    // extension: "a.b/c" stops at the slash and fails, "out/map.PDF" gives "pdf".
    const size_t dot = path.find_last_of("./\\");
    if (dot == std::string::npos || path[dot] != '.')
        return false;
    std::string ext = path.substr(dot + 1);
    // Taken as unsigned char because tolower is undefined for negative values, which the bytes of
    // a UTF-8 name can be.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "png")
        format = Format::Png;
    else if (ext == "pdf")
        format = Format::Pdf;
    else
        return false;
    return true;
}

bool OverviewFile::Render(const JournalOverview& map, Format format, std::string& bytes) {
    // Declared first and so destroyed last, after the painter and its font.
    GuiForDrawing gui;
    if (!GuiForDrawing::Ready())
        return false;
    const OverviewPainter painter(map, OverviewPainter::PictureFont());
    const QSize size = painter.Size();
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    if (format == Format::Png) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painting before the image is saved.
            QPainter p(&image);
            painter.Paint(p);
        }
        if (!image.save(&buffer, "PNG"))
            return false;
    } else {
        // One page the picture's size; a station too tall for one is set
        // finer, so that it stays one page.
        const int longest = std::max(size.width(), size.height());
        // At 96 dpi the page limit is reached at 19200 pixels. A side of 20000 gives 20000 * 72 /
        // 14400 + 1 = 101 dpi, and so a page side of about 14257 points.
        const int dpi = std::max(kScreenDpi, static_cast<int>(longest * 72 / kMaxPagePoints) + 1);
        QPdfWriter pdf(&buffer);
        pdf.setTitle(painter.Title());
        pdf.setCreator(QString::fromUtf8(texts::kTitleProgram));
        pdf.setResolution(dpi);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // Pixels turned into points at the chosen dpi, so that one pixel of the layout is one
        // device unit and Paint needs no scaling.
        pdf.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / dpi, size.height() * 72.0 / dpi),
                                  QPageSize::Point));
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        painter.Paint(p);
        // Ending the painter completes the PDF in the buffer, so the bytes are taken only after
        // it.
        if (!p.end())
            return false;
    }
    bytes.assign(out.constData(), static_cast<size_t>(out.size()));
    return !bytes.empty();
}

bool OverviewFile::WritePdf(int count, const Page& page, const std::string& path) {
    GuiForDrawing gui;
    // Checked before the file is opened, as opening it truncates what stands at path.
    if (!GuiForDrawing::Ready() || count < 1)
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool drawn = true;
    {
        // The writer lives in this scope so that it is gone before the file is closed.
        QPdfWriter pdf(&file);
        pdf.setCreator(QString::fromUtf8(texts::kTitleProgram));
        pdf.setResolution(kScreenDpi);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p;
        for (int i = 0; drawn && i < count; ++i) {
            JournalOverview map;
            if (!page(i, map)) {
                drawn = false;
                break;
            }
            const OverviewPainter painter(map, OverviewPainter::PictureFont());
            const QSize size = painter.Size();
            // A page at most PDF's largest; a station too big for one is
            // drawn smaller, so that it stays one page.
            const double points = std::max(size.width(), size.height()) * 72.0 / kScreenDpi;
            // A side of 38400 pixels is 28800 points and is drawn at half size; a page within the
            // limit keeps 1.0.
            const double scale = std::min(1.0, kMaxPagePoints / points);
            const QPageSize pageSize(QSizeF(size.width() * 72.0 / kScreenDpi * scale,
                                            size.height() * 72.0 / kScreenDpi * scale),
                                     QPageSize::Point);
            if (i == 0) {
                pdf.setTitle(painter.Title());
                pdf.setPageSize(pageSize);
                // begin opens the first page and newPage each later one, so the page size has to
                // be set before either.
                drawn = p.begin(&pdf);
            } else {
                drawn = pdf.setPageSize(pageSize) && pdf.newPage();
            }
            if (!drawn)
                break;
            // Saved and restored around each page, or the scales would multiply from page to page.
            p.save();
            p.scale(scale, scale);
            painter.Paint(p);
            p.restore();
        }
        // end stands first in the condition so that it runs after a failed page too; without a
        // successful begin there is nothing to end.
        if (p.isActive())
            drawn = p.end() && drawn;
    }
    // Closing writes out what is still buffered, so the error is read after it.
    file.close();
    return drawn && file.error() == QFileDevice::NoError;
}

}  // namespace kolt
