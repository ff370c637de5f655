#include "controls/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace kolt {

namespace {
IPrompts* installed = nullptr;
}

IPrompts& IPrompts::Current() {
    static MessageBoxPrompts boxes;
    return installed ? *installed : boxes;
}

void IPrompts::Install(IPrompts* prompts) {
    installed = prompts;
}

void MessageBoxPrompts::Show(QWidget* owner, const QString& text, const QString& caption,
                             Icon icon) {
    const QMessageBox::Icon shown = icon == Icon::Warning ? QMessageBox::Warning
                                    : icon == Icon::Stop  ? QMessageBox::Critical
                                                          : QMessageBox::NoIcon;
    QMessageBox box(shown, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

QString MessageBoxPrompts::AskSaveFile(QWidget* owner, const QString& caption,
                                       const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

}  // namespace kolt
