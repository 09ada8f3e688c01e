#include "station/Station.h"

#include "base/Debug.h"
#include "output/OutputSession.h"
#include "remote/GlobalHotkeys.h"

namespace {
constexpr unsigned EngineStatusId = 10320;  // + engine status
}  // namespace

CStation::CStation(CMainDoc& document, InstanceKind kind, CSettingsStore& settings, QObject* receiver,
                           Hooks hooks)
    : doc_(document), kind_(kind), settings_(settings), receiver_(receiver), hooks_(std::move(hooks)) {
    doc_.MainInstance = kind_ == InstanceKind::Main;
    onAirHandle_ = doc_.OnAir.Subscribe([this](const OnAirChange& change) { OnAirChanged(change); });
    StartSwitcher();
    if (kind_ == InstanceKind::Main && (hooks_.alwaysControl || settings_.Get(Settings::ControlEnable) != 0))
        StartControl();
}

void CStation::StartSwitcher() {
    if (kind_ != InstanceKind::Main || settings_.Get(Settings::UseRemote) == 0) return;
    const int address = settings_.Get(Settings::RemoteIP);
    if (address == 0) return;
    CMainDoc* doc = &doc_;
    switcher_ = std::make_unique<CRemoteButtonsInterface>(
        uint32_t(address), CRemoteButtonsInterface::ButtonTarget(receiver_, [doc](bool pressed, int button) {
            doc->SwitcherButtonEvent(pressed, button);
        }),
        hooks_.switcherTiming);
    // A switcher client that comes while objects are on air shows them at once.
    ShowLamps();
}

void CStation::RestartSwitcher() {
    switcher_.reset();
    StartSwitcher();
}

void CStation::StartControl() {
    CControlService::OutputHooks output;
    output.setOutput = [this](bool on) {
        if (!on) {
            StopOutput();
            return true;
        }
        if (OutputRunning() && !PreviewRunning()) return true;
        return ToggleOutput();
    };
    output.outputOn = [this] { return OutputRunning() && !PreviewRunning(); };
    output.previewOn = [this] { return PreviewRunning(); };
    output.lateFrames = [this] {
        CWindowTarget* target = output_ ? output_->Target() : nullptr;
        return target ? target->pacer.lateFrames.load() : 0;
    };
    output.viewsChanged = [this] {
        if (hooks_.viewsChanged) hooks_.viewsChanged();
    };
    output.modalOpen = [this] { return hooks_.modalOpen && hooks_.modalOpen(); };
    const ControlOptions options = hooks_.controlOptions ? *hooks_.controlOptions : CControlService::OptionsFrom(settings_);
    control_ = std::make_unique<CControlService>(doc_, settings_, std::move(output), options);
    // A port another program holds leaves the editor as it was, without network control.
    if (!control_->Start(&controlError_)) control_.reset();
}

CStation::~CStation() {
    doc_.OnAir.Unsubscribe(onAirHandle_);
    // No request is carried out while the rest goes.
    control_.reset();
    // The switcher's lamps go off before the document (and the engine) go.
    switcher_.reset();
    hotkeys_.reset();
    // The window that would show the change is going too: no hook.
    output_.reset();
}

void CStation::Tick() {
    ++ticks_;
    if (ticks_ == 1) {
        FirstTick();
        return;
    }
    // What the render thread reported since the last tick reaches every watcher first.
    doc_.OnAir.Refresh();
    CheckOutput();
    doc_.ScriptProcessing();
    if (control_) control_->Tick();
}

void CStation::FirstTick() {
    if (kind_ != InstanceKind::Main) return;
    if (settings_.Get(Settings::FirstTimeSetup) != 0) {
        if (hooks_.firstSetup) {
            hooks_.firstSetup();
            return;
        }
        CDebug::Log(1, "CStation::Tick(): no initial setup wizard, start-up actions run");
    }
    CMainDoc* doc = &doc_;
    hotkeys_ = std::make_unique<CGlobalHotkeys>(
        CGlobalHotkeys::HotkeyTarget(receiver_, [doc](int index) { doc->GlobalHotkeyEvent(index); }));
    if (hotkeys_->IsAvailable()) doc_.AutomationRegisterGlobalHotkeys(*hotkeys_);
    if (settings_.Get(Settings::Auto) != 0) {
        if (!output_) StartOutput(false);
        doc_.AutomationStartScript(0);
    }
}

void CStation::OnAirChanged(const OnAirChange& change) {
    if (change.kind != OnAirChange::Kind::Object && change.kind != OnAirChange::Kind::Page) return;
    ShowLamps();
    if (auto changed = doc_.PluginPoll(); !changed.empty() && hooks_.pluginStatus) hooks_.pluginStatus(changed);
}

void CStation::ShowLamps() {
    if (switcher_) switcher_->SetButtonLamps(doc_.ButtonLamps());
}

bool CStation::StartOutput(bool preview) {
    QWindow* window = nullptr;
    if (preview) {
        window = hooks_.previewWindow ? hooks_.previewWindow() : nullptr;
        if (!window) return false;
    }
    output_ = std::make_unique<COutputSession>(doc_.Page, doc_.ModeIndex, RenderOptions::FromSettings(doc_.ModeIndex),
                                               window);
    const RenderStatus status = output_->Status();
    if (status != RenderStatus::Ok) {
        output_.reset();
        doc_.OnAir.NoteOutput(false, false);
        CTranslate::Global().MessageBoxText(EngineStatusId + unsigned(int(status)), MbOk | MbIconError);
        if (hooks_.outputChanged) hooks_.outputChanged();
        return false;
    }
    CDebug::Log(1, "CStation: the %s is on", preview ? "preview" : "output");
    doc_.OnAir.NoteOutput(true, preview);
    if (hooks_.outputChanged) hooks_.outputChanged();
    return true;
}

void CStation::StopOutput() {
    if (!output_) return;
    const bool preview = output_->IsPreview();
    output_.reset();
    CDebug::Log(1, "CStation: the %s is off", preview ? "preview" : "output");
    doc_.OnAir.NoteOutput(false, false);
    if (hooks_.outputChanged) hooks_.outputChanged();
}

bool CStation::ToggleOutput() {
    if (output_) {
        const bool wasPreview = output_->IsPreview();
        StopOutput();
        if (!wasPreview) return false;
    }
    return StartOutput(false);
}

bool CStation::TogglePreview() {
    if (output_) {
        StopOutput();
        return false;
    }
    return StartOutput(true);
}

bool CStation::PreviewRunning() const { return output_ && output_->IsPreview(); }

void CStation::CheckOutput() {
    if (!output_ || (hooks_.modalOpen && hooks_.modalOpen())) return;
    const RenderStatus status = output_->Status();
    if (status == RenderStatus::Ok) return;
    StopOutput();
    CTranslate::Global().MessageBoxText(EngineStatusId + unsigned(int(status)), MbOk | MbIconError);
}

int CStation::ApplicationState() const {
    if (kind_ == InstanceKind::Editor) return StationState::EditMode;
    if (!output_) return StationState::Idle;
    return output_->IsPreview() ? StationState::Preview : StationState::OutputOn;
}

