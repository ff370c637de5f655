#pragma once

#include <string>
#include <vector>

namespace kolt {

// The application: runs the monitor window modally and ends with it.
class CKoltLinewiseApp {
public:
    static constexpr char kRegistryKey[] = "Local AppWizard-Generated Applications";

    CKoltLinewiseApp(int& argc, char** argv);
    // The instance initialisation and the window's modal run; the exit code.
    int Run();

private:
    int& argc;
    char** argv;
};

}  // namespace kolt
