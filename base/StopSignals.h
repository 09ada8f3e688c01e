// SIGINT and SIGTERM as a request to end the process the way its own Exit does:
// the handlers only set a flag; a timer on the thread that made this object looks
// at it and calls back there, where the output can be closed, the display given
// back and the instance lock released. A second signal, or 20 seconds without the
// clean end, ends the process at once: a stop must never be ignored.
//
// Threads: made, used and destroyed on the user-interface thread (one at a time).
#pragma once

#include <QTimer>
#include <functional>

class CStopSignals {
public:
    // onStop receives the signal's number, once.
    explicit CStopSignals(std::function<void(int signal)> onStop);
    // The default handlers come back.
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    static const char* Name(int signal);

private:
    std::function<void(int)> onStop_;
    QTimer watch_;
};
