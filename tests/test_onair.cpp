// What is on air: one record, fed by the command path and by a real engine's render
// thread, and every watcher reading it. A table of sources (editor command, script,
// switcher button, hotkey, HTTP, OSC, an object's own end, a repetition, the output
// going off) is played one frame at a time on a real engine; for each, the record's
// transitions come once and in order, and the tally lamps, the network events, the
// plug-in page lights and the navigator's icons say the same at every change.
#include "editor/Navigator.h"
#include "station/ControlService.h"
#include "station/Station.h"
#include "control/Osc.h"
#include "core/VideoModes.h"
#include "remote/SwitcherPeer.h"
#include "tests/RecordingPresenter.h"
#include "tests/TempFolderFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Test output names the states.
void PrintTo(PlayState state, std::ostream* out) { *out << PlayStateName(state); }

namespace {

using S = PlayState;
constexpr int Period = 20000;  // µs: 50 Hz

class DocHost : public IDocumentHost {
public:
    void UpdateViews(int) override {}
    uint32_t MillisecondTicks() override { return 0; }
};

int SmallMode() {
    for (int m = 0; m < 13; ++m)
        if (VideoModes::RenderWidth(m) == 720 && VideoModes::RenderHeight(m) == 576) return m;
    return 0;
}

// A real engine on the page, its render thread held before each frame until the
// test lets it go on: commands fall between frames, as the user-interface thread's
// do between the engine's. The clock is virtual: 20 ms a frame.
class SteppedEngine {
public:
    explicit SteppedEngine(CFrameSet& page) {
        RenderOptions options;
        options.renderWidth = 180;
        options.renderHeight = 144;
        options.synchronousText = true;
        auto timer = std::make_unique<CVirtualTimer>();
        CVirtualTimer* clock = timer.get();
        options.beforeFrame = [this, clock](int frame) {
            while (!quit_.load() && frame >= allowed_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (quit_.load()) return false;
            clock->now = 1 + int64_t(frame) * Period;
            return true;
        };
        options.afterFrame = [this](int frame, CRender&) { done_.store(frame + 1); };
        engine_ = std::make_unique<CRender>(page, options, std::make_unique<COffscreenTarget>(180, 144), std::move(timer));
    }
    ~SteppedEngine() { Stop(); }

    bool Running() const { return engine_ && engine_->status.load() == RenderStatus::Ok; }
    // Lets count frames go and waits until they are presented.
    void Frames(int count) {
        allowed_ += count;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Running() && done_.load() < allowed_.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(done_.load(), allowed_.load()) << "the engine stopped presenting";
    }
    // The engine stops as the output's does: every object goes off air.
    void Stop() {
        quit_ = true;
        engine_.reset();
    }

private:
    std::atomic<int> allowed_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> quit_{false};
    std::unique_ptr<CRender> engine_;
};

// Every watcher, checked at every change of the record: what each shows must agree
// with the change it was told of.
class Watchers {
public:
    Watchers(CMainDoc& doc, CControlService& control, CObjectNavigatorModel& navigator)
        : doc_(doc), control_(control), navigator_(navigator) {
        handle_ = doc_.OnAir.Subscribe([this](const OnAirChange& change) { Check(change); });
    }
    ~Watchers() { doc_.OnAir.Unsubscribe(handle_); }

    std::vector<S> states;         // the object's transitions, as the record gave them
    std::vector<QString> events;   // the network's object events, in order
    std::vector<int> pluginLights; // the plug-in page's lights as they changed
    QStringList disagreements;

private:
    void Check(const OnAirChange& change) {
        if (change.kind != OnAirChange::Kind::Object) return;
        states.push_back(change.state);
        const bool onAir = IsOnAir(change.state);
        const QJsonObject event = CControlService::EventOf(change);
        events.push_back(event["state"].toString());
        if (event["onAir"].toBool() != onAir) disagreements << QStringLiteral("event onAir");
        if (doc_.ButtonLamps()[0] != (onAir ? 1 : 0)) disagreements << QStringLiteral("lamp 1");
        for (const auto& [page, lit] : doc_.PluginPoll()) pluginLights.push_back(lit);
        navigator_.Update(UpdateRedraw);
        const int icon = navigator_.Icon(0, 3);
        const int expected = change.state == S::Paused ? CObjectNavigatorModel::IconPaused
                             : onAir                  ? CObjectNavigatorModel::IconPlaying
                                                      : 0;
        if (icon != expected) disagreements << QStringLiteral("navigator icon %1 for %2").arg(icon).arg(PlayStateName(change.state));
        if (control_.State()["objects"].toArray().at(0).toObject()["state"].toString() != QString::fromLatin1(PlayStateName(change.state)))
            disagreements << QStringLiteral("state route");
    }

    CMainDoc& doc_;
    CControlService& control_;
    CObjectNavigatorModel& navigator_;
    int handle_ = 0;
};

class OnAir : public TempFolderFixture {
public:  // the table's steps work on the fixture
    void SetUp() override {
        TempFolderFixture::SetUp();
        ControlOptions options;
        options.port = 0;
        options.osc = false;
        CControlService::OutputHooks output;
        control = std::make_unique<CControlService>(doc, store, output, options);
        auto made = std::make_unique<CFrame>();
        made->Rect = {16, 16, 96, 64};
        made->BackColor = 0xFF2040C0;
        made->InEffect = 1;
        made->InEffectDuration = 60;
        made->OutEffect = 1;
        made->OutEffectDuration = 60;
        made->ShowIndefinitely = 0;
        made->ShowFor = 300;
        made->SwitcherButton = 1;
        made->Hotkey = 1;
        made->Group = QStringLiteral("Lower third");
        object = made.get();
        ASSERT_TRUE(doc.AddObject(std::move(made)));
        doc.Modified = false;  // a saved page: scripts may run
        doc.PluginPages = {QStringLiteral("Lower third")};
        doc.PluginStatus = {0};
        navigator = std::make_unique<CObjectNavigatorModel>(doc);
        engine = std::make_unique<SteppedEngine>(doc.Page);
        ASSERT_TRUE(engine->Running());
        ASSERT_TRUE(doc.Page.OutputOn.load());
    }
    void TearDown() override {
        engine.reset();
        navigator.reset();
        control.reset();
    }
    // A frame at a time, the tick's refresh after each, as the station's tick does.
    void Frames(int count) {
        for (int k = 0; k < count; ++k) {
            engine->Frames(1);
            doc.OnAir.Refresh();
        }
    }
    ControlReply Osc(const QString& address) {
        const Control::Parsed parsed = Control::ParseOsc(address, {});
        EXPECT_TRUE(parsed.ok) << qPrintable(address);
        return control->Execute(parsed.command);
    }

    RecordingPresenter presenter;
    CSettingsStore store{dir.filePath(QStringLiteral("onair.ini"))};
    DocHost host;
    CMainDoc doc{host, SmallMode()};
    std::unique_ptr<CControlService> control;
    std::unique_ptr<CObjectNavigatorModel> navigator;
    std::unique_ptr<SteppedEngine> engine;
    CFrame* object = nullptr;
};

TEST_F(OnAir, EverySourceIsSeenOnceAndInOrderByEveryWatcher) {
    // One object: in and out effects of 3 frames, shown for 15 frames in all.
    const std::vector<S> cycle{S::Waiting, S::ComingIn, S::Showing, S::GoingOut, S::Stopped};
    const std::vector<S> cut{S::Waiting, S::ComingIn, S::Showing, S::Stopped};
    const struct Case {
        const char* source;
        std::function<void(OnAir&)> start;
        std::function<void(OnAir&)> end;  // after 8 frames; none: the object ends by itself
        std::vector<S> expected;
    } cases[] = {
        {"editor command", [](OnAir& t) { t.doc.Select(t.object); t.doc.Command(PlayCommand::Toggle, CommandTarget::Selected()); },
         [](OnAir& t) { t.doc.Command(PlayCommand::Toggle, CommandTarget::Selected()); }, cycle},
        {"script",
         [](OnAir& t) {
             t.doc.Script.Append(std::make_unique<CFrameScriptItem>(ScriptActionType::PlayObjects, QStringLiteral("Lower third")));
             t.doc.ScriptStart();
             t.doc.ScriptProcessing();
         },
         nullptr, cycle},
        {"switcher button", [](OnAir& t) { t.doc.SwitcherButtonEvent(true, 0); },
         [](OnAir& t) { t.doc.SwitcherButtonEvent(true, 0); }, cycle},
        {"hotkey", [](OnAir& t) { t.doc.HotkeyCommand(1); }, [](OnAir& t) { t.doc.HotkeyCommand(1); }, cycle},
        {"HTTP",
         [](OnAir& t) {
             EXPECT_EQ(t.control->Server().Answer("POST", QStringLiteral("/api/objects/%1/play").arg(t.object->Id), {}, {}).status, 200);
         },
         [](OnAir& t) {
             EXPECT_EQ(t.control->Server().Answer("POST", QStringLiteral("/api/objects/%1/stop").arg(t.object->Id), {}, {}).status, 200);
         },
         cut},
        {"OSC", [](OnAir& t) { t.Osc(QStringLiteral("/corvane/objects/%1/play").arg(t.object->Id)); },
         [](OnAir& t) { t.Osc(QStringLiteral("/corvane/objects/%1/end").arg(t.object->Id)); }, cycle},
        {"its own end", [](OnAir& t) { t.doc.Command(PlayCommand::Play, CommandTarget::One(t.object)); }, nullptr, cycle},
        {"pause and resume",
         [](OnAir& t) { t.doc.Command(PlayCommand::Play, CommandTarget::One(t.object)); },
         [](OnAir& t) {
             t.doc.Command(PlayCommand::PauseResume, CommandTarget::One(t.object));
             t.Frames(4);  // the clock stands
             t.doc.Command(PlayCommand::PauseResume, CommandTarget::One(t.object));
         },
         {S::Waiting, S::ComingIn, S::Showing, S::Paused, S::Showing, S::GoingOut, S::Stopped}},
        {"the output going off", [](OnAir& t) { t.doc.Command(PlayCommand::Play, CommandTarget::One(t.object)); },
         [](OnAir& t) {
             t.engine->Stop();
             t.doc.OnAir.NoteOutput(false, false);
         },
         cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        if (!engine->Running()) {
            engine = std::make_unique<SteppedEngine>(doc.Page);
            ASSERT_TRUE(engine->Running());
        }
        doc.ScriptStop();
        doc.Script.Clear();
        {
            Watchers watchers(doc, *control, *navigator);
            c.start(*this);
            Frames(8);
            if (c.end) c.end(*this);
            if (engine->Running()) Frames(20);
            EXPECT_EQ(watchers.states, c.expected);
            std::vector<QString> names;
            for (S state : c.expected) names.push_back(QString::fromLatin1(PlayStateName(state)));
            EXPECT_EQ(watchers.events, names) << "the network's events are the record's";
            EXPECT_EQ(watchers.pluginLights, (std::vector<int>{1, 0})) << "the page lit once, then dark";
            EXPECT_TRUE(watchers.disagreements.isEmpty()) << qPrintable(watchers.disagreements.join(u'\n'));
        }
        EXPECT_EQ(doc.OnAir.StateOf(object->Id), S::Stopped);
        EXPECT_EQ(doc.ButtonLamps()[0], 0);
    }
}

TEST_F(OnAir, ARepeatingObjectShowsEachPassUntilItIsEnded) {
    object->Repeat = 1;
    std::vector<S> states;
    const int handle = doc.OnAir.Subscribe([&](const OnAirChange& change) {
        if (change.kind == OnAirChange::Kind::Object) states.push_back(change.state);
    });
    doc.Command(PlayCommand::Play, CommandTarget::One(object));
    Frames(40);  // two passes and more
    doc.Command(PlayCommand::End, CommandTarget::One(object));
    Frames(30);
    doc.OnAir.Unsubscribe(handle);
    ASSERT_GE(states.size(), 8u);
    // The next pass waits for its text again before it comes in.
    const std::vector<S> firstPass{S::Waiting, S::ComingIn, S::Showing, S::GoingOut, S::Waiting, S::ComingIn};
    EXPECT_EQ(std::vector<S>(states.begin(), states.begin() + 6), firstPass);
    EXPECT_EQ(states.back(), S::Stopped);
    EXPECT_EQ(states[states.size() - 2], S::GoingOut);
}

TEST_F(OnAir, AShortPlayYieldsItsEventsEveryTime) {
    // On air for 100 ms (5 frames) between two ticks: every transition is there, ten times in ten.
    object->InEffectDuration = 0;
    object->OutEffectDuration = 0;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(control->Server().Answer("POST", QStringLiteral("/api/objects/%1/play").arg(object->Id), {}, {}).status, 200);
        for (int k = 0; k < 5; ++k) engine->Frames(1);
        ASSERT_EQ(control->Server().Answer("POST", QStringLiteral("/api/objects/%1/stop").arg(object->Id), {}, {}).status, 200);
        std::vector<QString> states;
        std::vector<double> sequence;
        for (const QJsonObject& event : control->Tick()) {
            if (event["event"].toString() != QLatin1String("object")) continue;
            states.push_back(event["state"].toString());
            sequence.push_back(event["seq"].toDouble());
        }
        EXPECT_EQ(states, (std::vector<QString>{"waiting", "showing", "stopped"}));
        for (size_t k = 1; k < sequence.size(); ++k) EXPECT_EQ(sequence[k], sequence[k - 1] + 1);
    }
}

TEST_F(OnAir, PagesAndTheOutputAreEventsToo) {
    const QString page = dir.filePath(QStringLiteral("page.corvane"));
    ASSERT_TRUE(doc.Save(page));
    doc.OnAir.NoteOutput(true, false);
    doc.Command(PlayCommand::Play, CommandTarget::One(object));
    Frames(2);
    control->Tick();
    ASSERT_TRUE(doc.LoadPageFile(page, true));
    doc.OnAir.NoteOutput(false, false);
    doc.OnAir.NoteOutput(false, false);  // no change: no event
    std::vector<QString> kinds;
    for (const QJsonObject& event : control->Tick())
        kinds.push_back(event["event"].toString() + u':' +
                        (event.contains("state") ? event["state"].toString() : event.value("page").toString()));
    EXPECT_EQ(kinds, (std::vector<QString>{QStringLiteral("object:stopped"), QStringLiteral("page:") + page,
                                           QStringLiteral("output:")}));
}

// The station with a switcher on this machine: the lamps follow a play over HTTP
// and the object's own end, and a tick after each is all it takes.
TEST_F(OnAir, TheStationsLampsFollowThePlayFromTheNetworkAndTheObjectsOwnEnd) {
    CSwitcherPeer peer;
    ASSERT_TRUE(peer.Open(0)) << qPrintable(peer.Error());
    store.Set(Settings::UseRemote, 1);
    store.Set(Settings::Auto, 0);
    store.Set(Settings::FirstTimeSetup, 0);
    store.Set(Settings::RemoteIP, int(RemoteButtons::FromDotted(QStringLiteral("127.0.0.1"))));
    CStation::Hooks hooks;
    hooks.switcherTiming.port = peer.Port();
    hooks.switcherTiming.waitMs = 5000;
    hooks.switcherTiming.endPauseMs = 10;
    ControlOptions options;
    options.port = 0;
    hooks.controlOptions = options;
    hooks.alwaysControl = true;
    QObject receiver;
    CStation station(doc, InstanceKind::Main, store, &receiver, std::move(hooks));
    ASSERT_NE(station.Control(), nullptr);
    station.Tick();  // the first tick's start-up work
    std::vector<uint8_t> datagram;
    ASSERT_TRUE(peer.Receive(datagram, 20000));
    EXPECT_EQ(datagram.size(), 18u) << "all sixteen lamps first";

    const auto lamp = [&] {
        // The lamps as the switcher last heard them (changes only; keep-alives are 5 s apart here).
        std::vector<uint8_t> next;
        return peer.Receive(next, 20000) && next.size() == 3 ? int(next[2]) : -1;
    };
    ASSERT_EQ(station.Control()->Server().Answer("POST", QStringLiteral("/api/objects/%1/play").arg(object->Id), {}, {}).status, 200);
    EXPECT_EQ(lamp(), 0x10) << "lamp 1 on after the play";
    engine->Frames(25);  // the object goes out and ends by itself
    station.Tick();
    EXPECT_EQ(lamp(), 0x00) << "lamp 1 off after the object's own end";
}

}  // namespace
