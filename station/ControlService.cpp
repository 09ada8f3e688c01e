#include "station/ControlService.h"

#include "base/Debug.h"
#include "text/RichEdit.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// While a request is carried out, the document's messages (a file that cannot be
// read, an output that cannot start) go into the answer and the log instead of a
// message box that would wait for someone at the screen. Questions are answered
// with No, so nothing happens that nobody agreed to.
class CAnswerPresenter : public IMessagePresenter {
public:
    CAnswerPresenter() { previous_ = CTranslate::Global().SetPresenter(this); }
    ~CAnswerPresenter() override { CTranslate::Global().SetPresenter(previous_); }
    CAnswerPresenter(const CAnswerPresenter&) = delete;
    CAnswerPresenter& operator=(const CAnswerPresenter&) = delete;
    int Show(const QString& text, unsigned flags) override {
        CDebug::Log(1, "CControlService: %s", text);
        texts.append(text);
        const unsigned buttons = flags & 0x0F;
        if (buttons == MbOk) return IdOk;
        return buttons == MbYesNo || buttons == MbYesNoCancel ? IdNo : IdCancel;
    }
    QStringList texts;

private:
    IMessagePresenter* previous_ = nullptr;
};

ControlReply Reply(int status, const QString& error) {
    return {status, QJsonObject{{QStringLiteral("error"), error}}};
}

ControlReply Done(QJsonObject body = {}) {
    body.insert(QStringLiteral("ok"), true);
    return {200, body};
}

PlayCommand PlayCommandOf(Control::Action action) {
    switch (action) {
    case Control::Action::Play: return PlayCommand::Play;
    case Control::Action::Pause: return PlayCommand::PauseResume;
    case Control::Action::End: return PlayCommand::End;
    case Control::Action::Stop: return PlayCommand::Stop;
    case Control::Action::Toggle: return PlayCommand::Toggle;
    }
    return PlayCommand::Play;
}

}  // namespace

ControlOptions CControlService::OptionsFrom(const CSettingsStore& settings) {
    ControlOptions options;
    QHostAddress bind(settings.GetText(Settings::ControlBind).trimmed());
    // A value that is no address keeps the server on this machine.
    options.bind = bind.isNull() ? QHostAddress(QHostAddress::LocalHost) : bind;
    options.port = quint16(settings.Get(Settings::ControlPort));
    options.token = settings.GetText(Settings::ControlToken).toUtf8();
    options.oscPort = quint16(settings.Get(Settings::ControlOscPort));
    options.osc = options.oscPort != 0;
    return options;
}

CControlService::CControlService(CMainDoc& document, CSettingsStore& settings, OutputHooks output,
                                 ControlOptions options)
    : document_(document), settings_(settings), output_(std::move(output)) {
    server_ = std::make_unique<CControlServer>(std::move(options),
                                               [this](const Control::Command& command) { return Execute(command); });
    server_->SetWelcome([this] { return Snapshot(); });
    onAirHandle_ = document_.OnAir.Subscribe([this](const OnAirChange& change) { Send(EventOf(change)); });
}

CControlService::~CControlService() {
    document_.OnAir.Unsubscribe(onAirHandle_);
    server_.reset();
}

void CControlService::Send(const QJsonObject& event) {
    sent_.push_back(event);
    server_->Broadcast(event);
}

QJsonObject CControlService::EventOf(const OnAirChange& change) {
    const auto sequence = double(change.sequence);
    switch (change.kind) {
    case OnAirChange::Kind::Object:
        return {{QStringLiteral("event"), QStringLiteral("object")},
                {QStringLiteral("seq"), sequence},
                {QStringLiteral("id"), change.id},
                {QStringLiteral("group"), change.group},
                {QStringLiteral("state"), QString::fromLatin1(PlayStateName(change.state))},
                {QStringLiteral("previous"), QString::fromLatin1(PlayStateName(change.previous))},
                {QStringLiteral("onAir"), IsOnAir(change.state)}};
    case OnAirChange::Kind::Page:
        return {{QStringLiteral("event"), QStringLiteral("page")},
                {QStringLiteral("seq"), sequence},
                {QStringLiteral("page"), change.page}};
    case OnAirChange::Kind::Output:
        return {{QStringLiteral("event"), QStringLiteral("output")},
                {QStringLiteral("seq"), sequence},
                {QStringLiteral("on"), change.outputOn},
                {QStringLiteral("preview"), change.preview}};
    case OnAirChange::Kind::Script:
        return {{QStringLiteral("event"), QStringLiteral("script")},
                {QStringLiteral("seq"), sequence},
                {QStringLiteral("running"), change.running},
                {QStringLiteral("step"), change.step},
                {QStringLiteral("count"), change.count}};
    }
    return {};
}

QJsonObject CControlService::Snapshot() {
    // What the render thread reported so far is in the picture the client starts from.
    document_.OnAir.Refresh();
    return {{QStringLiteral("event"), QStringLiteral("snapshot")},
            {QStringLiteral("seq"), double(document_.OnAir.Sequence())},
            {QStringLiteral("state"), State()}};
}

bool CControlService::Start(QString* error) {
    QString reason;
    const bool started = server_->Start(&reason);
    if (started)
        CDebug::Log(1, "CControlService::Start(): HTTP port %d, OSC port %d", int(server_->Port()), int(server_->OscPort()));
    else
        CDebug::Log(0, "CControlService::Start(): %s", reason);
    if (error) *error = reason;
    return started;
}

ControlReply CControlService::Execute(const Control::Command& command) {
    CAnswerPresenter messages;
    ControlReply reply = Dispatch(command);
    if (!messages.texts.isEmpty()) reply.body.insert(QStringLiteral("messages"), QJsonArray::fromStringList(messages.texts));
    return reply;
}

ControlReply CControlService::Dispatch(const Control::Command& command) {
    using Control::Verb;
    switch (command.verb) {
    case Verb::State: return {200, State()};
    case Verb::Objects: return Objects(command);
    case Verb::ObjectText: return Text(command);
    case Verb::PageLoad:
    case Verb::PageAdd: return Page(command);
    case Verb::ScriptStart:
    case Verb::ScriptStop: return Script(command);
    case Verb::PluginVariable: return Variable(command);
    case Verb::Output: return Output(command);
    }
    return Reply(400, QStringLiteral("unknown command"));
}

QJsonObject CControlService::State() {
    QJsonArray objects;
    {
        CPageSnapshot snapshot(document_.Page);
        for (CFrame* object : snapshot.list) {
            const CRect& r = object->Rect;
            objects.append(QJsonObject{
                {QStringLiteral("id"), object->Id},
                {QStringLiteral("number"), document_.Page.NumberOf(object)},
                {QStringLiteral("rect"), QJsonArray{r.left, r.top, r.right, r.bottom}},
                {QStringLiteral("group"), object->Group},
                {QStringLiteral("kind"), object->Kind == KindPicture ? QStringLiteral("picture") : QStringLiteral("text")},
                {QStringLiteral("state"), QString::fromLatin1(PlayStateName(document_.OnAir.StateOf(object->Id)))},
                {QStringLiteral("onAir"), document_.OnAir.IsOnAir(object->Id)},
            });
        }
    }
    return QJsonObject{
        {QStringLiteral("seq"), double(document_.OnAir.Sequence())},
        {QStringLiteral("page"), document_.PathName},
        {QStringLiteral("objects"), objects},
        {QStringLiteral("output"), QJsonObject{{QStringLiteral("on"), output_.outputOn && output_.outputOn()},
                                               {QStringLiteral("preview"), output_.previewOn && output_.previewOn()}}},
        {QStringLiteral("script"), QJsonObject{{QStringLiteral("running"), document_.ScriptRunning()},
                                               {QStringLiteral("step"), document_.ScriptStep()},
                                               {QStringLiteral("count"), document_.Script.Count()}}},
    };
}

ControlReply CControlService::Objects(const Control::Command& command) {
    if (!document_.Page.OutputOn.load()) return Reply(409, QStringLiteral("the output is off"));
    CommandTarget target = CommandTarget::Every();
    if (command.target == Control::Target::Group) {
        if (!document_.Page.GroupNames().contains(command.group))
            return Reply(404, QStringLiteral("no group \"%1\"").arg(command.group));
        target = CommandTarget::NamedGroup(command.group);
    } else if (command.target == Control::Target::Id) {
        CFrame* object = document_.Page.FindById(command.id);
        if (!object) return Reply(404, QStringLiteral("no object %1").arg(command.id));
        target = CommandTarget::One(object);
    }
    // The operator's own path: a running script stops first, as for every operator action.
    document_.ScriptStop();
    const CommandResult result = document_.Command(PlayCommandOf(command.action), target);
    return Done(QJsonObject{{QStringLiteral("changed"), int(result.changed.size())}, {QStringLiteral("reached"), result.reached}});
}

ControlReply CControlService::Text(const Control::Command& command) {
    if (Busy()) return Reply(409, QStringLiteral("the editor has a dialog open"));
    CFrame* object = document_.Page.FindById(command.id);
    if (!object) return Reply(404, QStringLiteral("no object %1").arg(command.id));
    if (object->TextSource != SourceObjectText)
        return Reply(409, QStringLiteral("object %1 shows a text source; change its file instead").arg(command.id));
    // The render thread reads a playing object's text: it changes only off air.
    if (object->Playing.load())
        return Reply(409, QStringLiteral("object %1 is on air; end it first, or feed it from a text file").arg(command.id));
    // The new words in the format of the text's first character, as typing over it would.
    CRichEditExCtrl control(0, false);
    control.StreamIn(object->RichText);
    control.SelectAll();
    QString text = command.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    control.ReplaceSelection(text);
    const QByteArray rich = control.StreamOut();
    if (rich == object->RichText) return Done(QJsonObject{{QStringLiteral("changed"), false}});
    document_.Undo.RecordUndo(TextChanged, object, true);
    object->RichText = rich;
    object->EditorTextValid = 0;
    document_.Modified = true;
    if (output_.viewsChanged) output_.viewsChanged();
    return Done(QJsonObject{{QStringLiteral("changed"), true}});
}

QString CControlService::FileBelowPages(const QString& relative, ControlReply& refusal) {
    const QString path = Control::PathBelow(PagesFolder(settings_), relative);
    if (path.isEmpty()) {
        refusal = Reply(400, QStringLiteral("\"%1\" is not a file below the pages folder").arg(relative));
        return QString();
    }
    if (!QFileInfo(path).isFile()) {
        refusal = Reply(404, QStringLiteral("\"%1\" does not exist").arg(relative));
        return QString();
    }
    return path;
}

ControlReply CControlService::Page(const Control::Command& command) {
    if (Busy()) return Reply(409, QStringLiteral("the editor has a dialog open"));
    ControlReply refusal;
    const QString path = FileBelowPages(command.file, refusal);
    if (path.isEmpty()) return refusal;
    // The operator's own load offers to save first; the network cannot answer
    // that question, so unsaved changes stay and the request waits.
    if (document_.Modified) return Reply(409, QStringLiteral("the page has unsaved changes"));
    document_.ScriptStop();
    if (!document_.LoadPageFile(path, command.verb == Control::Verb::PageLoad))
        return Reply(409, QStringLiteral("\"%1\" could not be read").arg(command.file));
    return Done(QJsonObject{{QStringLiteral("file"), command.file}});
}

ControlReply CControlService::Script(const Control::Command& command) {
    if (command.verb == Control::Verb::ScriptStop) {
        document_.ScriptStop();
        return Done();
    }
    if (Busy()) return Reply(409, QStringLiteral("the editor has a dialog open"));
    ControlReply refusal;
    const QString path = FileBelowPages(command.file, refusal);
    if (path.isEmpty()) return refusal;
    document_.ScriptLoad(path, true);
    if (document_.Script.Count() == 0) return Reply(409, QStringLiteral("\"%1\" could not be read").arg(command.file));
    if (!document_.ScriptRunning()) return Reply(409, QStringLiteral("the script cannot run now (is the output on?)"));
    return Done();
}

ControlReply CControlService::Variable(const Control::Command& command) {
    if (!document_.Plugin) return Reply(409, QStringLiteral("no sport plug-in runs"));
    CPluginVariable* variable = document_.Plugin->FindVariable(command.name);
    if (!variable) return Reply(404, QStringLiteral("no variable \"%1\"").arg(command.name));
    if (command.value < variable->minimum || command.value > variable->maximum)
        return Reply(400, QStringLiteral("\"%1\" takes %2 to %3").arg(command.name).arg(variable->minimum).arg(variable->maximum));
    if (command.value != variable->value) variable->SetValue(command.value);
    // The old file stands, and so does the value: the caller must know it did not change.
    if (const QStringList failed = document_.Plugin->TakeWriteFailures(); !failed.isEmpty())
        return Reply(500, QStringLiteral("the variable's files could not be written: %1").arg(failed.join(QStringLiteral("; "))));
    return Done(QJsonObject{{QStringLiteral("value"), variable->value}});
}

ControlReply CControlService::Output(const Control::Command& command) {
    if (!output_.setOutput) return Reply(409, QStringLiteral("this instance has no output"));
    if (!output_.setOutput(command.on))
        return Reply(409, command.on ? QStringLiteral("the output could not start") : QStringLiteral("the output could not stop"));
    return Done(QJsonObject{{QStringLiteral("on"), command.on}});
}

std::vector<QJsonObject> CControlService::Tick() {
    const int late = output_.lateFrames ? output_.lateFrames() : 0;
    if (late > lateFrames_)
        Send({{QStringLiteral("event"), QStringLiteral("lateFrames")},
              {QStringLiteral("count"), late},
              {QStringLiteral("new"), late - lateFrames_}});
    lateFrames_ = late;
    return std::exchange(sent_, {});
}
