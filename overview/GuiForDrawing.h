#pragma once

#include <QtGlobal>
#include <memory>

class QGuiApplication;

namespace kolt {

// A Qt application for the drawing where the program has none: fonts need
// one. Off screen where no display is named, so that a daily report runs
// from a scheduler or over ssh.
class GuiForDrawing {
public:
    GuiForDrawing();
    ~GuiForDrawing();
    GuiForDrawing(const GuiForDrawing&) = delete;
    GuiForDrawing& operator=(const GuiForDrawing&) = delete;
    // A Qt application for drawing stands, ours or the program's.
    static bool Ready();

private:
    int argc = 1;
    char name[12] = "kolt-admin";
    char* argv[2] = {name, nullptr};
    QtMessageHandler previous = nullptr;
    bool quiet = false;
    std::unique_ptr<QGuiApplication> app;
};

}  // namespace kolt
