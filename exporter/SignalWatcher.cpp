/*
 * Turns signals into flags and a readable descriptor that an event loop can poll. The watching
 * thread sets a flag and then wakes the descriptor; Take drains the descriptor and then reads the
 * flags. Start has to succeed before Fd or Take is of use, as it creates the descriptor.
 */
#include "SignalWatcher.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <ctime>
#include <thread>

namespace kolt {

namespace {

int wakeFd = -1;  // an eventfd: its counter only says "look again"
std::atomic<bool> reloadAsked{false};
std::atomic<bool> stopAsked{false};
std::atomic<bool> stopLogged{false};
std::string graceLine;  // set before the thread starts, read only

sigset_t Watched() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, s);
    return set;
}

void Wake() {
    const uint64_t one = 1;
    // Non-blocking: a counter already high is still readable, nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

[[noreturn]] void Watch() {
    const sigset_t set = Watched();
    for (;;) {
        int signal = 0;
        if (::sigwait(&set, &signal) != 0)
            continue;
        if (signal == SIGHUP) {
            reloadAsked = true;
            Wake();
            continue;
        }
        if (stopAsked.exchange(true))
            continue;
        Wake();
        // The loop normally ends the process well before this.
        constexpr unsigned ms = SignalWatcher::kStopGraceMs;
        timespec grace{ms / 1000, (ms % 1000) * 1000000L};
        // An interrupted sleep goes on with the time that remained, so the grace period is not cut
        // short.
        while (::nanosleep(&grace, &grace) != 0) {
        }
        if (!stopLogged) {
            [[maybe_unused]] const ssize_t n =
                ::write(STDERR_FILENO, graceLine.data(), graceLine.size());
        }
        ::_exit(0);
    }
}

}  // namespace

bool SignalWatcher::Start(std::string stoppingLine) {
    const sigset_t set = Watched();
    // Threads inherit the mask of the thread that creates them, so blocking comes before the
    // watching thread is started.
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
        return false;
    graceLine = std::move(stoppingLine);
    std::thread(Watch).detach();
    return true;
}

int SignalWatcher::Fd() {
    return wakeFd;
}

SignalWatcher::Asked SignalWatcher::Take() {
    uint64_t count = 0;
    // Draining comes before the flags are read: a signal landing in between leaves the descriptor
    // readable again. The stop flag is not cleared, so once set, each later call answers Stop.
    [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
    if (stopAsked)
        return Asked::Stop;
    return reloadAsked.exchange(false) ? Asked::Reload : Asked::Nothing;
}

void SignalWatcher::StopLogged() {
    stopLogged = true;
}

}  // namespace kolt
