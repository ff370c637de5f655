#pragma once

#include <atomic>
#include <string>

namespace kolt {

// The stop and reload signals (SIGTERM, SIGINT, SIGHUP) taken by a thread of
// its own: blocked from the first line of main in every thread the process
// starts, so none of them arrives before the loop can take it up and no
// handler runs. Any number of SIGHUPs while a reload is due make one reload.
// A stop that the loop does not take up within the grace time (a start or a
// reload waiting for a locked store) ends the process all the same, with
// status 0 and the stop's log line.
class SignalWatcher {
public:
    enum class Asked { Nothing, Reload, Stop };
    static constexpr unsigned kStopGraceMs = 1000;

    // Blocks the signals in the calling thread and starts the watching
    // thread; call before any other thread starts. stoppingLine: the whole
    // line the grace's end writes to stderr. False when it cannot.
    static bool Start(std::string stoppingLine);
    // Readable while something is asked (for the loop's notifier).
    static int Fd();
    // What was asked since the last call, a stop before a reload; clears
    // the reload.
    static Asked Take();
    // The loop has written the stop's log line itself.
    static void StopLogged();
};

}  // namespace kolt
