#pragma once

#include <functional>

class QString;
class QWidget;

namespace kolt {

// Brings the window to an engineer who looks elsewhere: the taskbar, and a
// sound while soundOn says so; each request traced with its reason.
class Attention {
public:
    Attention(QWidget& window, std::function<bool()> soundOn)
        : window(window), soundOn(std::move(soundOn)) {}

    void Ask(const QString& why);
    bool SoundOn() const { return soundOn && soundOn(); }

    int Requests() const { return requests; }
    int Sounds() const { return sounds; }

private:
    QWidget& window;
    std::function<bool()> soundOn;
    int requests = 0;
    int sounds = 0;
};

}  // namespace kolt
