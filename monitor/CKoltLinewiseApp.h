#pragma once

#include <string>
#include <vector>

class QObject;
class QTranslator;

namespace kolt {

// The application: runs the monitor window modally and ends with it.
class CKoltLinewiseApp {
public:
    static constexpr char kRegistryKey[] = "Local AppWizard-Generated Applications";

    CKoltLinewiseApp(int& argc, char** argv);
    // The instance initialisation and the window's modal run; the exit code.
    int Run();
    // Qt's own Russian texts (the standard dialogs and buttons), installed
    // in the application; null when they are not found.
    static QTranslator* InstallTranslations(QObject* owner);

private:
    int& argc;
    char** argv;
};

}  // namespace kolt
