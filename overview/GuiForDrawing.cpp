/*
 * Holds a QGuiApplication for its own lifetime, but only where no Qt application exists.
 */
#include "overview/GuiForDrawing.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

namespace kolt {

namespace {

void Quiet(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

GuiForDrawing::GuiForDrawing() {
    // A program with only a QCoreApplication gets none either, and Ready then says false.
    if (QCoreApplication::instance())
        return;
#ifndef _WIN32
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Its notes (no runtime folder, no session) are not the command's.
    previous = qInstallMessageHandler(Quiet);
    quiet = true;
    // Qt keeps references to argc and argv, so they are members that outlive app.
    app = std::make_unique<QGuiApplication>(argc, argv);
}

GuiForDrawing::~GuiForDrawing() {
    // Ended while Quiet is still installed, so that its closing messages are filtered too.
    app.reset();
    if (quiet)
        qInstallMessageHandler(previous);
}

bool GuiForDrawing::Ready() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace kolt
