// kolt-linewise: the monitor. Until connection profiles are wired in, the
// station is given directly: kolt-linewise [HOST [PORT]]; the password is the
// DefaultStationPassword setting, as for a plain profile.
#include <QApplication>
#include <cstdio>

#include "link/DefaultStationPassword.h"
#include "monitor/MainDlg.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const std::string host = args.size() > 0 ? args[0].toStdString() : "localhost";
    int port = kolt::protocol::kDefaultStationPort;
    if (args.size() > 1) {
        bool ok = false;
        port = args[1].toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            std::fprintf(stderr, "kolt-linewise: '%s' is not a port (0..65535)\n",
                         qPrintable(args[1]));
            return 2;
        }
    }
    kolt::MainDlg dlg(host, port, kolt::DefaultStationPassword());
    dlg.show();
    dlg.ConnectStation();
    dlg.exec();
    return 0;
}
