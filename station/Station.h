// What an instance does without a window, for the editor and the play-out server
// alike: the 200 ms tick with the start-up work of its first run, the output
// command, the global hotkeys, the switcher client and the network control, and
// the watchers of the document's on-air record that belong to no window (the
// switcher's tally lamps, the plug-in pages' lights).
//
// Threads: the user-interface thread.
#pragma once

#include "station/ControlService.h"
#include "station/MainDoc.h"
#include "base/Settings.h"
#include "remote/RemoteButtons.h"
#include "render/Render.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class COutputSession;
class CGlobalHotkeys;
class QObject;
class QWindow;

// The application state a window shows: the output's, or the editor instance's.
namespace StationState {
enum : int { Idle = 0, OutputOn = 1, EditMode = 2, Preview = 3 };
}

class CStation {
public:
    struct Hooks {
        // Runs the initial setup wizard at the first tick when "FirstTimeSetup" asks
        // for it; empty while the application has none (the start-up actions run).
        std::function<void()> firstSetup;
        // True while a modal dialog or message box is open.
        std::function<bool()> modalOpen;
        // The output started or stopped (the state icon, the menu's check mark).
        std::function<void()> outputChanged;
        // The plug-in pages whose playing state changed, for the plug-in panel.
        std::function<void(const std::vector<std::pair<int, int>>&)> pluginStatus;
        // The preview window, when the preview is asked for (null: full-screen).
        std::function<QWindow*()> previewWindow;
        // The switcher client's port and waits (the product's unless a test says).
        RemoteButtons::Timing switcherTiming{};
        // The page changed from outside the window (the network control): every view
        // is to be updated.
        std::function<void()> viewsChanged;
        // The network control's options instead of the settings' (tests take a free
        // port); it runs only when the settings enable it.
        std::optional<ControlOptions> controlOptions;
        // The server without the editor runs the network control whatever the
        // settings say.
        bool alwaysControl = false;
    };

    // receiver: the object on the user-interface thread that the remote inputs'
    // events are queued to (it outlives the shell). The document's MainInstance
    // follows the instance kind. In the main instance the switcher client starts
    // when "UseRemote" is on and "RemoteIP" is not 0.
    CStation(CMainDoc& document, InstanceKind kind, CSettingsStore& settings, QObject* receiver, Hooks hooks);
    virtual ~CStation();
    CStation(const CStation&) = delete;
    CStation& operator=(const CStation&) = delete;

    // The 200 ms tick. The first one, in the main instance, does the start-up work:
    // the wizard when asked for, else the global hotkeys and, with "Auto" on, the
    // output and the start-up automation entry. Later ones: the plug-in page
    // states, the engine's status, the script runner.
    void Tick();
    int Ticks() const { return ticks_; }
    CMainDoc& Document() { return doc_; }

    // The "&HDMI output" command: stops a running engine, else starts the
    // full-screen output; a start that fails shows message 10320 + status and
    // leaves the output off. True when the output is on afterwards.
    bool ToggleOutput();
    // The same for the preview (into Hooks::previewWindow).
    bool TogglePreview();
    bool OutputRunning() const { return output_ != nullptr; }
    // Switches the output (or preview) off, if it runs; the on-air record learns it.
    void StopOutput();
    bool PreviewRunning() const;
    int ApplicationState() const;

    // After the preferences changed "UseRemote" or "RemoteIP": the switcher client
    // goes (its lamps off) and, in the main instance, comes again under the stored
    // values.
    void RestartSwitcher();

    CGlobalHotkeys* GlobalHotkeys() { return hotkeys_.get(); }
    CRemoteButtonsInterface* Switcher() { return switcher_.get(); }
    // The network control while it runs (main instance, "Control/Enable" set).
    CControlService* Control() { return control_.get(); }
    // Why the network control did not start (empty when it runs or was not asked for).
    const QString& ControlError() const { return controlError_; }

private:
    bool StartOutput(bool preview);
    // The watchers of the on-air record that belong to no window.
    void OnAirChanged(const OnAirChange& change);
    void ShowLamps();
    void CheckOutput();
    void FirstTick();
    void StartControl();
    void StartSwitcher();

    CMainDoc& doc_;
    const InstanceKind kind_;
    CSettingsStore& settings_;
    QObject* receiver_;
    Hooks hooks_;
    int ticks_ = 0;
    std::unique_ptr<CGlobalHotkeys> hotkeys_;
    std::unique_ptr<CRemoteButtonsInterface> switcher_;
    std::unique_ptr<COutputSession> output_;
    std::unique_ptr<CControlService> control_;
    QString controlError_;
    int onAirHandle_ = 0;
};
