// What the editor's main window and view do around the station, without a widget:
// the window title, the status texts and the question before a modified page goes
// (the tick, the output, the inputs and the network control are the station's).
// The widgets hand their events here and show what comes back; tests drive it
// without a window.
//
// Threads: the user-interface thread.
#pragma once

#include "station/Station.h"

#include <QString>
#include <functional>

namespace Shell {

// String ids the shell shows.
constexpr unsigned AppTitleId = 57344;      // "Corvane"
constexpr unsigned SaveChangesId = 10202;   // "Save changes to '%s'?"
constexpr unsigned StateTextId = 10300;     // + application state
constexpr unsigned ScriptLoadedId = 12551;  // "script [%s] loaded"
constexpr unsigned ScriptPlayingId = 12552; // "script [%s] playing, step: %d of %d"
constexpr unsigned EngineStatusId = 10320;  // + engine status

// The application state the status bar shows.
enum ApplicationState : int {
    StateIdle = StationState::Idle,
    StateOutputOn = StationState::OutputOn,
    StateEditMode = StationState::EditMode,
    StatePreview = StationState::Preview,
};

// "Corvane", " Editor" in an editor instance, " - " and the document's title.
QString WindowTitle(InstanceKind kind, const QString& documentTitle);
// The state's text: "Idle", "HDMI output is on", "Edit mode", "Preview mode".
QString ApplicationStateText(int state);
// The script pane: empty without a script, "script [name] loaded", or
// "script [name] playing, step: s of n".
QString ScriptStatusText(int state, const QString& name, int step, int count);
// The page's name in the save question: the file name without folder and
// extension, or the title of a page that has no file.
QString SaveQuestionName(const CMainDoc& document);

// The application hotkeys: command 32950 + k - 1 is hotkey index k (1-20,
// Ctrl+0..9 then Alt+0..9); 0 for any other command.
constexpr unsigned HotkeyFirstCommand = 32950;
int HotkeyForCommand(unsigned commandId);
unsigned CommandForHotkey(int hotkey);

}  // namespace Shell

// The editor's window around the station: the station's work plus the question
// before a modified page goes.
class CEditorShell : public CStation {
public:
    using CStation::CStation;

    // Before the page goes (close, new, open): when it is modified, asks "Save
    // changes to '...'?" with Yes, No and Cancel. Yes saves (to the page's file, or
    // to the one chooseSavePath gives; an empty answer cancels). False when the
    // page must stay (Cancel, or the save did not happen).
    bool SaveModified(const std::function<QString()>& chooseSavePath);
};
