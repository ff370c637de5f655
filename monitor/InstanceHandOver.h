#pragma once

#include <QString>

class QWidget;

namespace kolt {

class SingleInstance;

// One window per title and desktop: the first start serves and comes to the
// front when a later start asks; a later start hands over to it and ends,
// saying why when the running one could not be asked.
class InstanceHandOver {
public:
    explicit InstanceHandOver(QWidget& window) : window(window) {}
    // False when this window is not to run.
    bool Start(const QString& title);
    // Shown, raised and active, as a later start asks.
    void BringToFront();

private:
    QWidget& window;
    SingleInstance* instance = nullptr;  // the window's child
};

}  // namespace kolt
