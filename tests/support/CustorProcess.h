#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "support/QtLinkHarness.h"

namespace kolt::test {

// custor-sim on a port of its own choosing, with the config text given and
// any further options.
struct CustorProcess {
    QTemporaryDir dir;
    quint16 port = 0;
    std::unique_ptr<ToolProcess> sim;
    explicit CustorProcess(const QByteArray& config, const QStringList& options = {}) {
        QFile file(dir.filePath("custor.conf"));
        file.open(QIODevice::WriteOnly);
        file.write(config);
        file.close();
        sim = std::make_unique<ToolProcess>(
            CUSTOR_SIM_PATH,
            QStringList{"--config", file.fileName(), "--listen", "127.0.0.1:0", "--verbose"} +
                options);
        port = sim->WaitListening();
    }
};

}  // namespace kolt::test
