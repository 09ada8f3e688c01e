// Network control of the main instance: the control server's commands carried out
// on the document through its one command path, the state it reports, and the
// events it pushes: every change of the on-air record as it happens, in order and
// numbered (objects' states, which is tally; pages loaded; the output on and off;
// script steps), a snapshot to each new client, and late frames at the tick.
// Nothing the network asks can do more than the operator's own commands.
//
// Threads: the user-interface thread (the server's requests arrive on its event
// loop; Tick runs in the 200 ms tick).
#pragma once

#include "station/MainDoc.h"
#include "base/Settings.h"
#include "control/ControlServer.h"

#include <QJsonObject>
#include <functional>
#include <map>
#include <memory>

class CControlService {
public:
    // What the service needs of the output: switch it on or off (true when it is in
    // the asked state afterwards), its state, and the engine's late frames so far.
    struct OutputHooks {
        std::function<bool(bool on)> setOutput;
        std::function<bool()> outputOn;
        std::function<bool()> previewOn;
        std::function<int()> lateFrames;
        // The page changed (a text): every view is to be updated.
        std::function<void()> viewsChanged;
        // A modal dialog of the editor is open: edits of the page and script starts
        // wait (the dialog may be holding the object or the page), play commands
        // go on as a switcher button's do.
        std::function<bool()> modalOpen;
    };

    // The options from the settings ("Control" section); the pages folder from the
    // preferences.
    static ControlOptions OptionsFrom(const CSettingsStore& settings);

    CControlService(CMainDoc& document, CSettingsStore& settings, OutputHooks output, ControlOptions options);
    ~CControlService();

    // Listens; false with the reason (logged as well).
    bool Start(QString* error = nullptr);
    CControlServer& Server() { return *server_; }

    // One command, as the server hands it over.
    ControlReply Execute(const Control::Command& command);
    // The document's state as GET /api/state gives it.
    QJsonObject State();
    // The tick: the late frames counted since the last tick go out; returns every
    // event sent since the last tick, in order (for tests).
    std::vector<QJsonObject> Tick();
    // The event for a change of the on-air record, and the snapshot a new event
    // client gets first (the state and the sequence number it was taken at).
    static QJsonObject EventOf(const OnAirChange& change);
    QJsonObject Snapshot();

private:
    ControlReply Dispatch(const Control::Command& command);
    ControlReply Objects(const Control::Command& command);
    ControlReply Text(const Control::Command& command);
    ControlReply Page(const Control::Command& command);
    ControlReply Script(const Control::Command& command);
    ControlReply Variable(const Control::Command& command);
    ControlReply Output(const Control::Command& command);
    QString FileBelowPages(const QString& relative, ControlReply& refusal);
    bool Busy() const { return output_.modalOpen && output_.modalOpen(); }
    void Send(const QJsonObject& event);

    CMainDoc& document_;
    CSettingsStore& settings_;
    OutputHooks output_;
    std::unique_ptr<CControlServer> server_;
    int onAirHandle_ = 0;
    std::vector<QJsonObject> sent_;  // since the last tick
    int lateFrames_ = 0;
};
