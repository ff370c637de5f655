/*
 * Decides whether this window may run, from the outcome of the single-instance start. Serving and
 * CannotServe let it run; the other outcomes end the start, and those where the user would
 * otherwise see nothing happen show a warning first.
 */
#include "monitor/InstanceHandOver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include "controls/Prompts.h"
#include "monitor/MonitorTrace.h"
#include "platform/qt/SingleInstance.h"
#include "resources/Texts.h"

namespace kolt {

// The window must already exist, as it is the parent of the instance and of the warnings. Call it
// once: each call makes a new instance.
bool InstanceHandOver::Start(const QString& title) {
    instance = new SingleInstance(title, &window);
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    switch (instance->Start()) {
        case SingleInstance::Outcome::Serving:
            // The lambda uses this object, so it must stay alive as long as the connection between
            // instance and window.
            QObject::connect(instance, &SingleInstance::FrontRequested, &window,
                             [this] { BringToFront(); });
            return true;
        case SingleInstance::Outcome::OtherRunning:
            MonitorTrace("another instance: " + title);
            return false;
        case SingleInstance::Outcome::Unanswered:
            MonitorTrace("instance unanswered: " + title);
            IPrompts::Current().Show(
                &window, QString::asprintf(texts::kInstanceUnanswered, title.toUtf8().constData()),
                caption, IPrompts::Icon::Warning);
            return false;
        case SingleInstance::Outcome::UnsafeFolder:
            MonitorTrace("instance folder unsafe: " + instance->Folder());
            IPrompts::Current().Show(&window,
                                     QString::asprintf(texts::kInstanceFolderUnsafe,
                                                       instance->Folder().toUtf8().constData()),
                                     caption, IPrompts::Icon::Warning);
            return false;
        case SingleInstance::Outcome::CannotServe:
            // The lock is held: later starts for this title do not open a window.
            MonitorTrace("instance not served: " + instance->SocketPath());
            return true;
    }
    // Reached only by a value outside the cases above, and then the window does not run.
    return false;
}

void InstanceHandOver::BringToFront() {
    MonitorTrace("front");
    // Showing comes first: raising alone does not bring back a minimised window, and a hidden one
    // cannot be activated.
    window.showNormal();
    window.raise();
    window.activateWindow();
}

}  // namespace kolt
