/*
 * Puts the program's messages, questions and file choices on screen as modal boxes and dialogs.
 * Callers go through Current(), which hands out the installed replacement or else one shared set
 * of boxes. Message boxes are built, widened for their caption and run on the spot, so a call
 * returns only once the user has answered. Saving a file reads its starting folder from the user
 * settings and writes the chosen folder back there.
 */
#include "controls/Prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>

#include "controls/UserSettings.h"

namespace kolt {

namespace {
// Not owned: whoever installs an object keeps it alive until another, or null, takes its place.
IPrompts* installed = nullptr;
constexpr char kSaveFolderKey[] = "Files/SaveFolder";

// Keeps a box at least as wide as its caption in the title bar needs: the
// caption in bold, as title bars draw it, beside the bar's icon and buttons.
void MakeRoomForCaption(QMessageBox& box) {
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (layout == nullptr)
        return;
    // A message box takes its size from its layout, so the width is claimed by an empty item of no
    // height, in a new last row across all columns. The layout owns the item.
    layout->addItem(new QSpacerItem(MessageBoxPrompts::CaptionRoom(box), 0, QSizePolicy::Minimum,
                                    QSizePolicy::Minimum),
                    layout->rowCount(), 0, 1, layout->columnCount());
}

}  // namespace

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
    MakeRoomForCaption(box);
    box.exec();
}

bool MessageBoxPrompts::Ask(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    box.setDefaultButton(QMessageBox::No);
    // Escape and closing the box count as No, so only a pressed Yes gives true.
    box.setEscapeButton(QMessageBox::No);
    MakeRoomForCaption(box);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxPrompts::AskText(QWidget* owner, const QString& label, const QString& caption,
                                QString& text) {
    bool ok = false;
    const QString got =
        QInputDialog::getText(owner, caption, label, QLineEdit::Normal, QString(), &ok);
    // On cancel the caller's text stays as it was; an accepted empty line still returns true.
    if (ok)
        text = got;
    return ok;
}

QString MessageBoxPrompts::AskSaveFile(QWidget* owner, const QString& caption,
                                       const QString& suggested, const QString& filter) {
    const QString file = QFileDialog::getSaveFileName(owner, caption, SavePath(suggested), filter);
    if (!file.isEmpty())
        RememberSaveFolder(file);
    return file;
}

QString MessageBoxPrompts::SavePath(const QString& suggested) {
    QString folder = UserSettings::Open()->value(kSaveFolderKey).toString();
    // The remembered folder may have been deleted or unmounted since; then the documents folder is
    // tried, and last the home folder.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // Only the file name of the suggestion counts: "logs/day.txt" with the folder "/home/u" gives
    // "/home/u/day.txt".
    return QDir(folder).filePath(QFileInfo(suggested).fileName());
}

void MessageBoxPrompts::RememberSaveFolder(const QString& file) {
    UserSettings::Open()->setValue(kSaveFolderKey, QFileInfo(file).absolutePath());
}

// A caption 200 pixels wide in lines of 16 needs 200 + 8 * 16 = 328.
int MessageBoxPrompts::CaptionRoom(const QWidget& box) {
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    return metrics.horizontalAdvance(box.windowTitle()) + kTitleBarLines * metrics.height();
}

}  // namespace kolt
