#include "editor/EditorShell.h"


#include <QFileInfo>

namespace Shell {

QString WindowTitle(InstanceKind kind, const QString& documentTitle) {
    QString title = CTranslate::Global().LoadText(AppTitleId);
    if (kind == InstanceKind::Editor) title += QStringLiteral(" Editor");
    return title + QStringLiteral(" - ") + documentTitle;
}

QString ApplicationStateText(int state) {
    if (state < StateIdle || state > StatePreview) state = StateIdle;
    return CTranslate::Global().LoadText(StateTextId + unsigned(state));
}

QString ScriptStatusText(int state, const QString& name, int step, int count) {
    switch (state) {
    case 1: return CTranslate::Global().FormatText(ScriptLoadedId, {name});
    case 2: return CTranslate::Global().FormatText(ScriptPlayingId, {name, step, count});
    default: return QString();
    }
}

QString SaveQuestionName(const CMainDoc& document) {
    if (document.PathName.isEmpty()) return document.Title;
    return QFileInfo(document.PathName).completeBaseName();
}

int HotkeyForCommand(unsigned commandId) {
    if (commandId < HotkeyFirstCommand || commandId >= HotkeyFirstCommand + 20) return 0;
    return int(commandId - HotkeyFirstCommand) + 1;
}

unsigned CommandForHotkey(int hotkey) {
    return hotkey >= 1 && hotkey <= 20 ? HotkeyFirstCommand + unsigned(hotkey - 1) : 0;
}

}  // namespace Shell

bool CEditorShell::SaveModified(const std::function<QString()>& chooseSavePath) {
    if (!Document().Modified) return true;
    const int answer = CTranslate::Global().MessageBoxFormat(Shell::SaveChangesId, MbYesNoCancel | MbIconQuestion,
                                                            {Shell::SaveQuestionName(Document())});
    if (answer == IdNo) return true;
    if (answer != IdYes) return false;
    QString path = Document().PathName;
    if (path.isEmpty()) path = chooseSavePath ? chooseSavePath() : QString();
    if (path.isEmpty()) return false;
    return Document().Save(path);
}
