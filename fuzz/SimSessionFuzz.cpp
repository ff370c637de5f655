// A client sending arbitrary bytes to the station simulator's session: no
// crash, and the session never holds more than one line or one frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "SimSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pontix::StationModel model({1, 2, 63, 200}, {}, 1);
    pontix::SimOptions options;
    options.password = "123456";
    options.shortForm = size > 0 && (data[0] & 1);
    options.silentModule = 2;
    options.silentAfterPolls = 3;
    size_t logged = 0;
    pontix::SimSession session(model, options, [&](const std::string& f) { logged += f.size(); });
    std::vector<uint8_t> out;
    // Feed in pieces whose sizes come from the data itself.
    size_t at = 0;
    while (at < size && !session.WantsClose()) {
        const size_t n = std::min(size - at, static_cast<size_t>(1 + data[at] % 97));
        session.Receive(data + at, n, out);
        at += n;
        model.Tick();
    }
    // Answers are bounded by what was asked: at most a few replies per frame.
    if (out.size() > 64 + static_cast<size_t>(session.FramesIn()) * 4 * 100)
        std::abort();
    return 0;
}
