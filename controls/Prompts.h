#pragma once

#include <QString>

class QWidget;

namespace kolt {

// Every message box of the program goes through here: a modal box with an
// OK button or a Yes/No question, or, in tests, a recorder that reads what
// was shown.
class IPrompts {
public:
    enum class Icon { None, Warning, Stop };
    virtual ~IPrompts() = default;
    // owner: the window the box belongs to, or null for none.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // A question with Yes and No, No by default; true for Yes.
    virtual bool Ask(QWidget* owner, const QString& text, const QString& caption) = 0;
    // A file to save to, suggested first; empty when the user cancels.
    virtual QString AskSaveFile(QWidget* owner, const QString& caption, const QString& suggested,
                                const QString& filter) = 0;
    // A line of text under label, empty at first; Enter accepts it. False
    // when the user cancels.
    virtual bool AskText(QWidget* owner, const QString& label, const QString& caption,
                         QString& text) = 0;

    // The process's prompts (modal message boxes unless replaced).
    static IPrompts& Current();
    // Replaces them; null puts the message boxes back.
    static void Install(IPrompts* prompts);
};

// Modal QMessageBox prompts, each box wide enough for its caption. The save
// dialog opens in the folder of the file saved last, at first in the user's
// documents folder.
class MessageBoxPrompts : public IPrompts {
public:
    // Room a title bar takes beside its caption (icon, buttons), in lines of
    // the box's text.
    static constexpr int kTitleBarLines = 8;

    void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    bool Ask(QWidget* owner, const QString& text, const QString& caption) override;
    QString AskSaveFile(QWidget* owner, const QString& caption, const QString& suggested,
                        const QString& filter) override;
    bool AskText(QWidget* owner, const QString& label, const QString& caption,
                 QString& text) override;

    // The suggested file name in the folder the save dialog opens in, and
    // the folder remembered from a file saved.
    static QString SavePath(const QString& suggested);
    static void RememberSaveFolder(const QString& file);
    // The least width of a box for its caption to stand whole in its title.
    static int CaptionRoom(const QWidget& box);
};

}  // namespace kolt
