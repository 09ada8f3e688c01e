// What the remote inputs share: how an event reaches the user-interface thread,
// and where their diagnostic lines go.
//
// Threads: Post may be called from any thread; the handler runs on the thread of
// the receiver, in the order of the Post calls.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace Remote {

// A diagnostic line already formatted, with its level (the project's log takes it
// by default; tests catch the lines instead).
using LogSink = std::function<void(int level, const QString& line)>;

// The project's log.
LogSink DefaultLog();

// Hands calls to a receiver's thread through its event queue, never directly, so
// they run there in the order they were posted. Without a receiver or a handler
// calls are dropped. The receiver must outlive every sender that holds the target.
// At most MaxPending calls wait at once: a device or a peer that floods (hundreds
// of thousands of datagrams a second) must neither grow the queue without end nor
// put a real press behind minutes of backlog; what comes beyond is dropped and
// Post says so.
template <class... Args>
class EventTarget {
public:
    using Handler = std::function<void(Args...)>;

    static constexpr int MaxPending = 256;

    EventTarget() = default;
    EventTarget(QObject* receiver, Handler handler) : receiver_(receiver), handler_(std::move(handler)) {}

    bool Connected() const { return receiver_ != nullptr && handler_ != nullptr; }

    // False when the call was dropped: no receiver, or MaxPending calls still wait.
    bool Post(Args... args) const {
        if (!Connected()) return false;
        if (pending_->fetch_add(1) >= MaxPending) {
            pending_->fetch_sub(1);
            return false;
        }
        // The handler and the count are copied into the call, so the target may go
        // before the call runs.
        QMetaObject::invokeMethod(
            receiver_,
            [handler = handler_, pending = pending_, args...] {
                pending->fetch_sub(1);
                handler(args...);
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    QObject* receiver_ = nullptr;
    Handler handler_;
    // Calls posted and not yet run: the posting thread counts in, the receiver's out.
    std::shared_ptr<std::atomic<int>> pending_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace Remote
