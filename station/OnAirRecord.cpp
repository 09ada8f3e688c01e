#include "station/OnAirRecord.h"

#include "base/Debug.h"

#include <algorithm>

namespace {

// The order of the phases within one pass: a report of an earlier phase than the
// record holds was overtaken by a command (an End) or by a later report.
int Rank(PlayState phase) {
    switch (phase) {
    case PlayState::Waiting: return 1;
    case PlayState::ComingIn: return 2;
    case PlayState::Showing: return 3;
    case PlayState::GoingOut: return 4;
    default: return 0;
    }
}

bool Terminal(PlayState phase) { return phase == PlayState::Stopped || phase == PlayState::Error; }

}  // namespace

COnAirRecord::COnAirRecord(CFrameSet& page) : page_(page) {}

COnAirRecord::Entry& COnAirRecord::EntryFor(const CFrame& object) {
    auto [at, added] = entries_.try_emplace(object.Id);
    Entry& entry = at->second;
    if (added) {
        entry.id = object.Id;
        entry.run = -1;  // no run of it seen yet
    }
    return entry;
}

void COnAirRecord::StartRun(Entry& entry, const CFrame& object, int run, int pass) {
    // The stored fields are the user-interface thread's and stay as they are while
    // the object plays: what the watchers need of them is taken once per run.
    entry.run = run;
    entry.pass = pass;
    entry.group = object.Group;
    entry.button = object.SwitcherButton;
    entry.hotkey = object.Hotkey;
}

void COnAirRecord::NoteCommand(const std::vector<CFrame*>& changed) {
    // What the render thread saw before the command comes first.
    PlayReport report;
    while (page_.Reports.Pop(report)) Apply(report);
    for (CFrame* object : changed) {
        Entry& entry = EntryFor(*object);
        if (!object->Playing.load()) {
            Set(entry, PlayState::Stopped, false);
            continue;
        }
        PlayState phase = entry.phase;
        const int run = object->Run.load();
        if (run != entry.run || Terminal(entry.phase)) {
            StartRun(entry, *object, run, 0);
            phase = PlayState::Waiting;
        }
        Set(entry, phase, object->Paused.load() != 0);
    }
}

void COnAirRecord::Refresh() {
    PlayReport report;
    while (page_.Reports.Pop(report)) Apply(report);
    if (page_.Reports.TakeOverflow()) CDebug::Log(1, "COnAirRecord::Refresh(): the report ring was full; the page is compared");
    Reconcile();
}

void COnAirRecord::Apply(const PlayReport& report) {
    auto at = entries_.find(report.id);
    if (at == entries_.end()) {
        // A run no command noted (a play-out without the document's command path).
        CFrame* object = page_.FindById(report.id);
        if (!object || Terminal(report.state)) return;
        at = entries_.try_emplace(report.id).first;
        at->second.id = report.id;
        at->second.run = report.run - 1;
    }
    Entry& entry = at->second;
    if (report.run < entry.run) return;
    if (report.run > entry.run) {
        if (Terminal(report.state)) return;
        CFrame* object = page_.FindById(report.id);
        if (!object) return;
        StartRun(entry, *object, report.run, report.pass);
        Set(entry, report.state, object->Paused.load() != 0);
        return;
    }
    if (Terminal(report.state)) {
        // The render thread took it off air; a failure says more than a stop the
        // record found first.
        if (entry.phase == PlayState::Error) return;
        if (entry.phase == PlayState::Stopped && report.state == PlayState::Stopped) return;
        Set(entry, report.state, false);
        return;
    }
    if (Terminal(entry.phase)) return;  // a phase of a run already stopped
    if (report.pass < entry.pass) return;
    if (report.pass == entry.pass && Rank(report.state) < Rank(entry.phase)) return;
    entry.pass = report.pass;
    Set(entry, report.state, entry.paused);
}

void COnAirRecord::Reconcile() {
    // No listener runs while the entries are walked: one that gave a command could
    // change them under the walk. The changes go out once it is done.
    if (delivering_) {
        ReconcileEntries();  // the delivery under way sends the changes on
        return;
    }
    delivering_ = true;
    ReconcileEntries();
    delivering_ = false;
    if (!pending_.empty()) Deliver();
}

void COnAirRecord::ReconcileEntries() {
    std::map<int, CFrame*> onPage;
    CPageSnapshot snapshot(page_);
    for (CFrame* object : snapshot.list) {
        onPage.emplace(object->Id, object);
        if (!object->Playing.load()) continue;
        // Playing without a run the record knows: started outside a command.
        Entry& entry = EntryFor(*object);
        const int run = object->Run.load();
        if (::IsOnAir(entry.phase) && run == entry.run) {
            // A pause is a command's; one that reached the object otherwise shows too.
            const bool paused = object->Paused.load() != 0;
            if (paused != entry.paused) Set(entry, entry.phase, paused);
            continue;
        }
        StartRun(entry, *object, run, 0);
        Set(entry, PlayState::Waiting, object->Paused.load() != 0);
    }
    for (auto at = entries_.begin(); at != entries_.end();) {
        Entry& entry = at->second;
        const auto found = onPage.find(at->first);
        CFrame* object = found == onPage.end() ? nullptr : found->second;
        // Removed, stopped by the engine as it went, or stopped and started again
        // outside a command: the run the record holds is over.
        if (::IsOnAir(entry.phase) && (!object || !object->Playing.load() || object->Run.load() != entry.run))
            Set(entry, PlayState::Stopped, false);
        // Objects gone from the page, and off air, are forgotten.
        if (!object && !::IsOnAir(entry.phase)) at = entries_.erase(at);
        else ++at;
    }
}

void COnAirRecord::Set(Entry& entry, PlayState phase, bool paused) {
    const PlayState before = entry.State();
    entry.phase = phase;
    entry.paused = paused && ::IsOnAir(phase);
    const PlayState after = entry.State();
    if (before == after) return;
    ++entry.changes;
    OnAirChange change;
    change.kind = OnAirChange::Kind::Object;
    change.id = entry.id;
    change.group = entry.group;
    change.button = entry.button;
    change.state = after;
    change.previous = before;
    Publish(std::move(change));
}

void COnAirRecord::NotePageLoaded(const QString& path) {
    Refresh();
    OnAirChange change;
    change.kind = OnAirChange::Kind::Page;
    change.page = path;
    Publish(std::move(change));
}

void COnAirRecord::NoteOutput(bool on, bool preview) {
    // Objects the engine stopped as it went are off air before the output is.
    Refresh();
    if (on == outputOn_ && preview == preview_) return;
    outputOn_ = on;
    preview_ = preview;
    OnAirChange change;
    change.kind = OnAirChange::Kind::Output;
    change.outputOn = on;
    change.preview = preview;
    Publish(std::move(change));
}

void COnAirRecord::NoteScript(bool running, int step, int count) {
    if (!running) step = -1;
    if (running == scriptRunning_ && step == scriptStep_ && count == scriptCount_) return;
    scriptRunning_ = running;
    scriptStep_ = step;
    scriptCount_ = count;
    OnAirChange change;
    change.kind = OnAirChange::Kind::Script;
    change.running = running;
    change.step = running ? step : -1;
    change.count = count;
    Publish(std::move(change));
}

PlayState COnAirRecord::StateOf(int id) const {
    const auto at = entries_.find(id);
    return at == entries_.end() ? PlayState::Stopped : at->second.State();
}

uint64_t COnAirRecord::ChangesOf(int id) const {
    const auto at = entries_.find(id);
    return at == entries_.end() ? 0 : at->second.changes;
}

bool COnAirRecord::AnyOnAir(const QString& group) const {
    return std::any_of(entries_.begin(), entries_.end(), [&group](const auto& item) {
        return ::IsOnAir(item.second.phase) && (group.isEmpty() || item.second.group == group);
    });
}

std::array<uint8_t, 16> COnAirRecord::ButtonLamps() const {
    std::array<uint8_t, 16> lamps{};
    for (const auto& [id, entry] : entries_)
        if (entry.button >= 1 && entry.button <= 16 && ::IsOnAir(entry.phase)) lamps[size_t(entry.button - 1)] = 1;
    return lamps;
}

int COnAirRecord::Subscribe(Listener listener) {
    const int handle = nextHandle_++;
    listeners_.emplace_back(handle, std::move(listener));
    return handle;
}

void COnAirRecord::Unsubscribe(int handle) {
    for (auto& [h, listener] : listeners_)
        if (h == handle) listener = nullptr;  // removed after any delivery under way
    if (!delivering_)
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& item) { return !item.second; }),
                         listeners_.end());
}

void COnAirRecord::Publish(OnAirChange change) {
    change.sequence = ++sequence_;
    pending_.push_back(std::move(change));
    if (!delivering_) Deliver();  // else a listener's own command, or a walk of the record: after it
}

void COnAirRecord::Deliver() {
    delivering_ = true;
    for (size_t k = 0; k < pending_.size(); ++k) {
        const OnAirChange current = pending_[k];
        // Copied: a listener may subscribe another, which moves the list.
        for (size_t l = 0; l < listeners_.size(); ++l)
            if (const Listener listener = listeners_[l].second) listener(current);
    }
    pending_.clear();
    delivering_ = false;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& item) { return !item.second; }),
                     listeners_.end());
}
