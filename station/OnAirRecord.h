// The one record of what is on air, owned by the document. Every watcher (tally
// lamps, network events, plug-in page lights and keys, the navigator's icons, the
// canvas's outlines, the script's waits) reads it or subscribes to its changes;
// none looks at an object's play words on its own.
//
// Transitions come from where they happen: the command path notes what a command
// did (a start, a pause or resume, a stop), and the render thread reports the
// phases it finds objects in (waiting, coming in, showing, going out) and the
// objects it takes off air (finished or failed) through the page's report ring,
// which Refresh drains in order. A report of an earlier run, an earlier pass, or a
// phase a later one already passed is stale and dropped, so a command and a
// report that cross never make the record step back.
//
// Threads: the user-interface thread only. Listeners are called on it, in order,
// after the record has changed; a listener may give commands (its own changes are
// delivered after the current one).
#pragma once

#include "core/FrameSet.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

struct OnAirChange {
    enum class Kind {
        Object,  // an object's state changed (id, group, button, state, previous)
        Page,    // a page was loaded (page: its file)
        Output,  // the output went on or off (outputOn, preview)
        Script,  // the script started, stopped or took a step (running, step, count)
    };
    Kind kind = Kind::Object;
    uint64_t sequence = 0;  // counts every change of the record from 1, without gaps
    int id = 0;
    QString group;
    int button = 0;  // the object's switcher button, 1-16, 0 none
    PlayState state = PlayState::Stopped;
    PlayState previous = PlayState::Stopped;
    QString page;
    bool outputOn = false;
    bool preview = false;
    bool running = false;
    int step = -1;
    int count = 0;
};

class COnAirRecord {
public:
    using Listener = std::function<void(const OnAirChange& change)>;

    struct Entry {
        int id = 0;
        QString group;
        int button = 0;
        int hotkey = 0;
        int run = 0;
        int pass = 0;
        PlayState phase = PlayState::Stopped;  // the timeline's state, without the pause
        bool paused = false;
        uint64_t changes = 0;  // how often its published state changed
        PlayState State() const { return paused && ::IsOnAir(phase) ? PlayState::Paused : phase; }
    };

    explicit COnAirRecord(CFrameSet& page);
    COnAirRecord(const COnAirRecord&) = delete;
    COnAirRecord& operator=(const COnAirRecord&) = delete;

    // The command path: a command changed these objects (started, paused, resumed,
    // ended or stopped them). Reports already queued are taken first, so they come
    // before the command's own changes.
    void NoteCommand(const std::vector<CFrame*>& changed);
    // Takes the render thread's reports in order, then compares the page with the
    // record: an object removed or stopped outside a command (the engine's stop, a
    // deletion, a page load) goes off air. The tick and every page change call it.
    void Refresh();
    void NotePageLoaded(const QString& path);
    void NoteOutput(bool on, bool preview);
    void NoteScript(bool running, int step, int count);

    // The published state of an object (Stopped for one the record does not know),
    // and how often it changed.
    PlayState StateOf(int id) const;
    uint64_t ChangesOf(int id) const;
    bool IsOnAir(int id) const { return ::IsOnAir(StateOf(id)); }
    // Any object on air (of a group, when one is named).
    bool AnyOnAir(const QString& group = QString()) const;
    // Lamp n-1 lit while an object bound to switcher button n is on air.
    std::array<uint8_t, 16> ButtonLamps() const;
    // The objects the record knows, by id (those that played since the page came).
    const std::map<int, Entry>& Entries() const { return entries_; }
    bool OutputOn() const { return outputOn_; }
    bool PreviewOn() const { return preview_; }
    bool ScriptRunning() const { return scriptRunning_; }
    int ScriptStep() const { return scriptStep_; }
    int ScriptCount() const { return scriptCount_; }
    uint64_t Sequence() const { return sequence_; }

    // Listeners, called for every change in order; Subscribe returns the handle
    // Unsubscribe takes.
    int Subscribe(Listener listener);
    void Unsubscribe(int handle);

private:
    void Apply(const PlayReport& report);
    // Sets the entry's phase and pause; publishes when the state it shows changed.
    void Set(Entry& entry, PlayState phase, bool paused);
    void Publish(OnAirChange change);
    void Deliver();
    Entry& EntryFor(const CFrame& object);
    void StartRun(Entry& entry, const CFrame& object, int run, int pass);
    void Reconcile();
    void ReconcileEntries();

    CFrameSet& page_;
    std::map<int, Entry> entries_;
    bool outputOn_ = false;
    bool preview_ = false;
    bool scriptRunning_ = false;
    int scriptStep_ = -1;
    int scriptCount_ = 0;
    uint64_t sequence_ = 0;
    int nextHandle_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
    std::vector<OnAirChange> pending_;  // changes not yet delivered
    bool delivering_ = false;
};
