// What is on air, in one vocabulary for every watcher: an object's play state, and
// the render thread's reports of the states it finds objects in, handed to the
// user-interface thread without a lock the render thread could wait on.
//
// Threads: PlayReportQueue has one producer (the render thread of the one engine
// that plays the page; output and preview exclude each other) and one consumer
// (the user-interface thread's on-air record). Everything else here is plain data.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

enum class PlayState : uint8_t {
    Stopped,   // off air
    Waiting,   // started: its delay runs, or its text is not ready yet
    ComingIn,  // the in effect runs
    Showing,   // fully shown (a crawl or roll moves)
    Paused,    // held where it was
    GoingOut,  // the out effect runs
    Error,     // off air because its source or picture failed
};

// "stopped", "waiting", "comingIn", "showing", "paused", "goingOut", "error".
const char* PlayStateName(PlayState state);
// On air: started and not yet stopped (waiting and paused count: the object holds
// its place on the output, and a tally lamp must say so).
constexpr bool IsOnAir(PlayState state) { return state != PlayState::Stopped && state != PlayState::Error; }

// One report: the object (by Id) in the run (CFrame::Run) and pass (repetitions
// counted from 0) the render thread presented, found in state.
struct PlayReport {
    int id = 0;
    int run = 0;
    int pass = 0;
    PlayState state = PlayState::Stopped;
};

// A bounded single-producer, single-consumer ring. A full ring refuses the report
// and remembers that it did: the consumer then compares the page with its record
// once, so nothing stays wrong, though a phase in between may go unseen.
class CPlayReportQueue {
public:
    static constexpr size_t Capacity = 4096;

    // Producer (render thread). False when the ring was full.
    bool Push(const PlayReport& report) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity) {
            overflowed_.store(true, std::memory_order_release);
            return false;
        }
        ring_[tail % Capacity] = report;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer (user-interface thread). False when empty.
    bool Pop(PlayReport& report) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        report = ring_[head % Capacity];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Consumer: true once after the producer found the ring full.
    bool TakeOverflow() { return overflowed_.exchange(false, std::memory_order_acq_rel); }

private:
    std::array<PlayReport, Capacity> ring_{};
    std::atomic<size_t> head_{0};  // written by the consumer
    std::atomic<size_t> tail_{0};  // written by the producer
    std::atomic<bool> overflowed_{false};  // set by the producer, cleared by the consumer
};
