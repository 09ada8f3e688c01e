#include "base/StopSignals.h"

#include <csignal>
#include <unistd.h>

namespace {

// Written by the handler (any thread the kernel picks), read by the watch timer.
volatile std::sig_atomic_t received = 0;

// A clean end that does not come (the user-interface thread held up) must not
// leave a process nobody can stop but by SIGKILL: a second request, or this long
// after the first, ends the process at once.
constexpr unsigned LastChanceSeconds = 20;

void Receive(int signal) {
    if (received != 0) ::_exit(128 + signal);
    received = signal;
    ::alarm(LastChanceSeconds);
}

void LastChance(int) { ::_exit(128 + SIGALRM); }

}  // namespace

CStopSignals::CStopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    received = 0;
    std::signal(SIGALRM, LastChance);
    std::signal(SIGINT, Receive);
    std::signal(SIGTERM, Receive);
    watch_.setInterval(100);
    QObject::connect(&watch_, &QTimer::timeout, [this] {
        const int signal = received;
        if (signal == 0) return;
        watch_.stop();
        if (onStop_) onStop_(signal);
    });
    watch_.start();
}

CStopSignals::~CStopSignals() {
    watch_.stop();
    ::alarm(0);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGALRM, SIG_DFL);
}

const char* CStopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}
