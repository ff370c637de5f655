#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace kolt {

// The lines of the process's standard input as they come, read without
// blocking the event loop: on Unix when the descriptor is readable; on
// Windows, where a pipe has nothing the loop can wait on, by a thread of its
// own that hands each chunk over. The end of the input ends it.
class StdinLines : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunk = 512;

    explicit StdinLines(QObject* parent = nullptr);
    ~StdinLines() override;

signals:
    void Line(const QString& line);

private:
    struct Handoff;

    void ReadAvailable();
    void Take(const QByteArray& data);

    QByteArray pending;
    QSocketNotifier* notifier = nullptr;
    std::shared_ptr<Handoff> handoff;
};

}  // namespace kolt
