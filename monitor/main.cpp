// kolt-linewise: the monitor of a station's E1 streams.
#include "monitor/CKoltLinewiseApp.h"

int main(int argc, char** argv) {
    kolt::CKoltLinewiseApp app(argc, argv);
    return app.Run();
}
