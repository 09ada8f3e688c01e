#include "base/StopSignals.h"

#include <csignal>

namespace {

// Written by the handler (any thread the kernel picks), read by the watch timer.
volatile std::sig_atomic_t received = 0;

void Receive(int signal) { received = signal; }

}  // namespace

CStopSignals::CStopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    received = 0;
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
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

const char* CStopSignals::Name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}
