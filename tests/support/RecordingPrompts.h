#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "controls/Prompts.h"

namespace kolt::test {

// Takes the place of the message boxes while it lives: records each one, in
// order, and returns at once, as if OK had been pressed; questions get the
// scripted answer.
class RecordingPrompts : public IPrompts {
public:
    struct Shown {
        QWidget* owner;
        QString text;
        QString caption;
        Icon icon;
    };
    RecordingPrompts() { IPrompts::Install(this); }
    ~RecordingPrompts() override { IPrompts::Install(nullptr); }
    RecordingPrompts(const RecordingPrompts&) = delete;
    RecordingPrompts& operator=(const RecordingPrompts&) = delete;

    void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) override {
        shown.push_back({owner, text, caption, icon});
        if (onShow)
            onShow(shown.back());
    }
    // Records each question and answers it with answer (No unless set).
    bool Ask(QWidget* owner, const QString& text, const QString& caption) override {
        questions.push_back({owner, text, caption, Icon::None});
        return answer;
    }
    // Answers each save question with saveAs (empty: cancelled).
    QString AskSaveFile(QWidget*, const QString& caption, const QString& suggested,
                        const QString&) override {
        saveQuestions.push_back(caption + " | " + suggested);
        return saveAs;
    }
    // Records each text question; answers with textAnswer, or cancels
    // when textCancelled.
    bool AskText(QWidget* owner, const QString& label, const QString& caption,
                 QString& text) override {
        textQuestions.push_back({owner, label, caption, Icon::None});
        if (textCancelled)
            return false;
        text = textAnswer;
        return true;
    }
    std::vector<QString> Texts() const {
        std::vector<QString> out;
        for (const auto& s : shown)
            out.push_back(s.text);
        return out;
    }

    std::vector<Shown> shown;
    std::vector<Shown> questions;
    bool answer = false;
    QString saveAs;
    std::vector<QString> saveQuestions;
    std::vector<Shown> textQuestions;
    QString textAnswer;
    bool textCancelled = false;
    std::function<void(const Shown&)> onShow;
};

}  // namespace kolt::test
