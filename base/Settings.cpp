#include "base/Settings.h"

#include "base/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Settings {
// section, editor section, key, string?, int default, string default, computed default
// The range of "Mode" is the video modes' table (a test holds the two together).
const SettingKey Mode{"Preferences", nullptr, "Mode", false, 0, nullptr, false, 0, 12};
const SettingKey Auto{"Preferences", nullptr, "Auto", false, 0, nullptr, false, 0, 1};
const SettingKey NoRestoreDisplays{"Preferences", nullptr, "NoRestoreDisplays", false, 0, nullptr, false, 0, 1};
const SettingKey RootFolder{"Preferences", nullptr, "RootFolder", true, 0, "", false};
const SettingKey DisplayAdapter{"Preferences", nullptr, "DisplayAdapter", true, 0, "", false};
const SettingKey AlternativeSync{"Preferences", nullptr, "AlternativeSync", false, 0, nullptr, false, 0, 1};
const SettingKey FullHDMIRange{"Preferences", nullptr, "FullHDMIRange", false, 1, nullptr, false, 0, 1};
const SettingKey DefaultTreeAction{"Preferences", nullptr, "DefaultTreeAction", false, 0, nullptr, false, 0, 4};
// The single-byte code page that stands for "ANSI" in text files and image lists.
const SettingKey CodePage{"Preferences", nullptr, "CodePage", false, 1252, nullptr, false};

const SettingKey UseRemote{"View", nullptr, "UseRemote", false, 0, nullptr, false, 0, 1};
const SettingKey RemoteIP{"View", nullptr, "RemoteIP", false, 0, nullptr, false};
const SettingKey Background{"View", nullptr, "Background", false, 0, nullptr, false, 0, 1};
const SettingKey BackgroundColor{"View", nullptr, "BackgroundColor", false, 0, nullptr, false};
const SettingKey MarginH{"View", nullptr, "MarginH", false, 0, nullptr, false, 0, 40};
const SettingKey MarginV{"View", nullptr, "MarginV", false, 0, nullptr, false, 0, 40};
const SettingKey FirstTimeSetup{"View", nullptr, "FirstTimeSetup", false, 1, nullptr, false, 0, 1};

// An editor instance keeps its own canvas settings and window layout.
const SettingKey SnapToGrid{"ViewEdit", "View", "SnapToGrid", false, 0, nullptr, false, 0, 1};
const SettingKey GridStep{"ViewEdit", "View", "GridStep", false, 8, nullptr, false, 2, 50};
const SettingKey ZoomFactor{"ViewEdit", "View", "ZoomFactor", false, 3, nullptr, false, 0, 5, true};

const SettingKey LayoutLeft{"Layout", "LayoutEdit", "Left", false, 0, nullptr, true};
const SettingKey LayoutTop{"Layout", "LayoutEdit", "Top", false, 0, nullptr, true};
const SettingKey LayoutWidth{"Layout", "LayoutEdit", "Width", false, 0, nullptr, true};
const SettingKey LayoutHeight{"Layout", "LayoutEdit", "Height", false, 0, nullptr, true};
const SettingKey Maximize{"Layout", "LayoutEdit", "Maximize", false, 1, nullptr, false, 0, 1};
const SettingKey PaneWidth{"Layout", "LayoutEdit", "PaneWidth", false, 200, nullptr, false, 0, 100000};
const SettingKey PropsWidth{"Layout", "LayoutEdit", "PropsWidth", false, 300, nullptr, false, 0, 100000};
const SettingKey ThumbHeight{"Layout", "LayoutEdit", "ThumbHeight", false, 150, nullptr, false, 0, 100000};
const SettingKey PreviewHeight{"Layout", "LayoutEdit", "PreviewHeight", false, 200, nullptr, false, 0, 100000};
const SettingKey LargeToolbar{"Layout", nullptr, "LargeToolbar", false, 0, nullptr, false, 0, 1};

const SettingKey LanguageId{"Language", nullptr, "ID", false, -1, nullptr, false, -1, 9};
const SettingKey PluginSupport{"Plugin", nullptr, "Support", false, 0, nullptr, false, 0, 1};
const SettingKey PluginLastFileName{"Plugin", nullptr, "LastFileName", true, 0, "", false};
// Network control of the main instance: off unless asked for, on the loopback
// address unless "Bind" names another; OSC only with a port.
const SettingKey ControlEnable{"Control", nullptr, "Enable", false, 0, nullptr, false, 0, 1};
const SettingKey ControlPort{"Control", nullptr, "Port", false, 9030, nullptr, false, 1, 65535};
const SettingKey ControlBind{"Control", nullptr, "Bind", true, 0, "127.0.0.1", false};
const SettingKey ControlToken{"Control", nullptr, "Token", true, 0, "", false};
const SettingKey ControlOscPort{"Control", nullptr, "OscPort", false, 0, nullptr, false, 0, 65535};

const SettingKey ColWidth0{"ObjectsListView", nullptr, "ColWidth0", false, 40, nullptr, false, 0, 100000};
const SettingKey ColWidth1{"ObjectsListView", nullptr, "ColWidth1", false, 96, nullptr, false, 0, 100000};
const SettingKey ColWidth2{"ObjectsListView", nullptr, "ColWidth2", false, 128, nullptr, false, 0, 100000};
const SettingKey ColWidth3{"ObjectsListView", nullptr, "ColWidth3", false, 32, nullptr, false, 0, 100000};
const SettingKey ColWidth4{"ObjectsListView", nullptr, "ColWidth4", false, 32, nullptr, false, 0, 100000};

const SettingKey ScriptActionTotal{"ScriptAction", nullptr, "Total", false, 0, nullptr, false, 0, 100000};

const SettingKey DebugLog{"Debug", nullptr, "Log", false, 0, nullptr, false, 0, 0x7fffffff};
const SettingKey NoClearTypeDisable{"Debug", nullptr, "NoClearTypeDisable", false, 0, nullptr, false, 0, 1};
const SettingKey NoYCbCrA{"Debug", nullptr, "NoYCbCrA", false, 0, nullptr, false, 0, 1};
const SettingKey DebugBackColor{"Debug", nullptr, "BackColor", false, 0, nullptr, false};
const SettingKey SoftwareVertextProcessing{"Debug", nullptr, "SoftwareVertextProcessing", false, 0, nullptr, false, 0, 1};
const SettingKey DebugAdapter{"Debug", nullptr, "Adapter", false, -1, nullptr, false};
const SettingKey DebugScale{"Debug", nullptr, "Scale", false, 1, nullptr, false, 1, 64};
const SettingKey DebugWindow{"Debug", nullptr, "Window", false, 0, nullptr, false, 0, 1};
const SettingKey DebugWidth{"Debug", nullptr, "Width", false, 0, nullptr, true, 0, 100000};
const SettingKey DebugHeight{"Debug", nullptr, "Height", false, 0, nullptr, true, 0, 100000};

namespace {
const SettingKey* const Table[] = {
    &Mode, &Auto, &NoRestoreDisplays, &RootFolder, &DisplayAdapter, &AlternativeSync, &FullHDMIRange,
    &DefaultTreeAction, &CodePage, &UseRemote, &RemoteIP, &Background, &BackgroundColor, &MarginH, &MarginV,
    &FirstTimeSetup, &SnapToGrid, &GridStep, &ZoomFactor, &LayoutLeft, &LayoutTop, &LayoutWidth, &LayoutHeight,
    &Maximize, &PaneWidth, &PropsWidth, &ThumbHeight, &PreviewHeight, &LargeToolbar, &LanguageId, &PluginSupport,
    &PluginLastFileName, &ColWidth0, &ColWidth1, &ColWidth2, &ColWidth3, &ColWidth4, &ScriptActionTotal,
    &DebugLog, &NoClearTypeDisable, &NoYCbCrA, &DebugBackColor, &SoftwareVertextProcessing, &DebugAdapter,
    &DebugScale, &DebugWindow, &DebugWidth, &DebugHeight, &ControlEnable, &ControlPort, &ControlBind,
    &ControlToken, &ControlOscPort,
};
}  // namespace

std::span<const SettingKey* const> All() { return Table; }

const SettingKey* Find(const QString& section, const QString& key) {
    for (const SettingKey* k : Table) {
        if (key != QLatin1String(k->key)) continue;
        if (section == QLatin1String(k->section) || (k->editorSection && section == QLatin1String(k->editorSection)))
            return k;
    }
    return nullptr;
}
}  // namespace Settings

QString SettingKey::Section(InstanceKind kind) const {
    return QString::fromLatin1(kind == InstanceKind::Editor && editorSection ? editorSection : section);
}

namespace {

// One read of the stored file: its lines as written and what the store takes from
// them. Later lines of the same key win, as they always have.
struct IniView {
    QByteArray bytes;         // the file as stored
    QList<QByteArray> lines;  // without their line ends
    struct Entry {
        QString section, key, value;
        qsizetype line;
    };
    std::vector<Entry> entries;
    QStringList problems;
    bool readable = true;  // false: the file exists but cannot be read at all
    // The last entry of each section and key (the one that counts), so that a file
    // of many thousand keys is not walked once per key.
    QHash<QString, size_t> index;

    static QString IndexKey(const QString& section, const QString& key) { return section + QChar(0x1F) + key; }
    // Sections in the order they first appear, and each section's keys likewise.
    QStringList sections;
    QHash<QString, QStringList> keys;
    void Add(Entry entry) {
        const QString indexKey = IndexKey(entry.section, entry.key);
        if (!index.contains(indexKey)) {
            auto section = keys.find(entry.section);
            if (section == keys.end()) {
                sections << entry.section;
                section = keys.insert(entry.section, {});
            }
            section->append(entry.key);
        }
        index.insert(indexKey, entries.size());
        entries.push_back(std::move(entry));
    }
    const Entry* Find(const QString& section, const QString& key) const {
        const auto at = index.constFind(IndexKey(section, key));
        return at == index.constEnd() ? nullptr : &entries[*at];
    }
};

// A value as written: surrounding spaces dropped, quotes group, a backslash escapes
// the next character. An unbalanced quote is reported and the text is taken as it
// stands, so it never swallows the lines after it.
QString Unescape(const QByteArray& raw, bool& balanced) {
    const QString text = QString::fromUtf8(raw).trimmed();
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const QChar c = text[k];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u'\\' && k + 1 < text.size()) {
            const QChar e = text[++k];
            switch (e.unicode()) {
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case '0': out += QChar(0); break;
            case 'x': {
                int value = 0, digits = 0;
                while (digits < 4 && k + 1 < text.size() && isxdigit(text[k + 1].toLatin1())) {
                    value = value * 16 + QString(text[++k]).toInt(nullptr, 16);
                    ++digits;
                }
                out += QChar(char16_t(value));
                break;
            }
            default: out += e;
            }
        } else {
            out += c;
        }
    }
    balanced = !quoted;
    return balanced ? out : text;
}

QByteArray Escape(const QString& value) {
    bool quote = value.startsWith(u' ') || value.endsWith(u' ') || value.startsWith(u'@');
    QString body;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': body += QStringLiteral("\\\\"); break;
        case '"': body += QStringLiteral("\\\""); break;
        case '\n': body += QStringLiteral("\\n"); break;
        case '\r': body += QStringLiteral("\\r"); break;
        case '\t': body += QStringLiteral("\\t"); break;
        case ';': case ',': case '=': case '#':
            quote = true;
            body += c;
            break;
        default:
            if (c.unicode() < 0x20) body += QStringLiteral("\\x%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else body += c;
        }
    }
    return (quote ? u'"' + body + u'"' : body).toUtf8();
}

IniView ReadViewFromFile(const QString& path) {
    IniView view;
    QByteArray bytes;
    const FileRefusal refusal = SafeFile::ReadAll(path, CSettingsStore::MaxFileBytes, bytes);
    if (refusal == FileRefusal::OpenFailed && !QFileInfo::exists(path)) {
        // A link that leads round in a circle is no missing file: writing would put
        // a plain file in the link's place, so the store refuses and says why.
        struct stat info {};
        if (QFileInfo(path).isSymLink() && ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ELOOP) {
            view.readable = false;
            view.problems << QStringLiteral("%1: a symbolic link that leads round in a circle").arg(path);
        }
        return view;  // else nothing stored yet
    }
    if (refusal != FileRefusal::None) {
        view.readable = false;
        view.problems << QStringLiteral("%1: %2").arg(path, QString::fromUtf8(FileRefusalText(refusal)));
        return view;
    }
    view.bytes = bytes;
    view.lines = bytes.split('\n');
    if (!view.lines.isEmpty() && view.lines.last().isEmpty()) view.lines.removeLast();
    QString section = QStringLiteral("General");
    for (qsizetype n = 0; n < view.lines.size(); ++n) {
        QByteArray& line = view.lines[n];
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) continue;
        if (trimmed.startsWith('[')) {
            if (!trimmed.endsWith(']')) {
                view.problems << QStringLiteral("line %1: a section name without its closing bracket").arg(n + 1);
                continue;
            }
            section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (equals <= 0) {
            view.problems << QStringLiteral("line %1: neither a section, a key nor a comment").arg(n + 1);
            continue;
        }
        bool balanced = true;
        IniView::Entry entry{section, QString::fromUtf8(trimmed.left(equals)).trimmed(),
                             Unescape(trimmed.mid(equals + 1), balanced), n};
        if (!balanced)
            view.problems << QStringLiteral("line %1: the value of %2/%3 has an unbalanced quote")
                                 .arg(n + 1)
                                 .arg(entry.section, entry.key);
        view.Add(std::move(entry));
    }
    return view;
}

// Every read of a key used to read and parse the whole file: a large settings file
// made a start take tens of seconds. The parsed file is kept and used again while
// the file is the same. A small file (the usual one) is compared byte for byte,
// which costs little next to parsing; a large one by its stamp (device, inode,
// size, change times), because an inode freed by one replacement may come back
// with the next within the clock's tick. This process's own writes drop the kept
// file. Any thread may read; the cache has its own lock.
constexpr qint64 CompareBytesUpTo = 256 * 1024;

struct ViewCache {
    std::mutex lock;
    QString path;
    struct stat stamp {};
    std::shared_ptr<const IniView> view;
};

ViewCache& Cache() {
    static ViewCache cache;
    return cache;
}

void ForgetView() {
    ViewCache& cache = Cache();
    std::lock_guard guard(cache.lock);
    cache.view.reset();
}

std::shared_ptr<const IniView> ReadView(const QString& path) {
    ViewCache& cache = Cache();
    struct stat stamp {};
    const bool regular = ::stat(QFile::encodeName(path).constData(), &stamp) == 0 && S_ISREG(stamp.st_mode);
    const auto same = [&stamp](const struct stat& a) {
        return a.st_dev == stamp.st_dev && a.st_ino == stamp.st_ino && a.st_size == stamp.st_size &&
               a.st_mtim.tv_sec == stamp.st_mtim.tv_sec && a.st_mtim.tv_nsec == stamp.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == stamp.st_ctim.tv_sec && a.st_ctim.tv_nsec == stamp.st_ctim.tv_nsec;
    };
    std::shared_ptr<const IniView> kept;
    if (regular) {
        std::lock_guard guard(cache.lock);
        if (cache.view && cache.path == path) kept = cache.view;
    }
    if (kept) {
        if (stamp.st_size > CompareBytesUpTo) {
            std::lock_guard guard(cache.lock);
            if (same(cache.stamp)) return kept;
        } else {
            QByteArray bytes;
            if (SafeFile::ReadAll(path, CompareBytesUpTo, bytes) == FileRefusal::None && bytes == kept->bytes) return kept;
        }
    }
    auto view = std::make_shared<const IniView>(ReadViewFromFile(path));
    if (regular && view->readable) {
        std::lock_guard guard(cache.lock);
        cache.path = path;
        cache.stamp = stamp;
        cache.view = view;
    }
    return view;
}

// Serialises writers of this process: a read-modify-write must not lose another's.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

// The same between processes (the main instance, every editor instance, cvtool):
// an advisory lock on a file beside the settings, held across the read, the change
// and the replacement. The kernel lets go when a holder dies, so no lock is ever
// left stale. The wait is bounded: a write that cannot get it in time is refused
// (and logged by the caller's false), never blocking the user-interface thread
// for long.
class CProcessWriteLock {
public:
    explicit CProcessWriteLock(const QString& settingsPath) {
        const QString path = settingsPath + QStringLiteral(".lock");
        QDir().mkpath(QFileInfo(path).absolutePath());
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        for (int waited = 0; waited < LongestWaitMs; waited += PauseMs) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
        }
    }
    ~CProcessWriteLock() {
        if (fd_ < 0) return;
        if (held_) ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    CProcessWriteLock(const CProcessWriteLock&) = delete;
    CProcessWriteLock& operator=(const CProcessWriteLock&) = delete;
    bool Held() const { return held_; }

private:
    static constexpr int LongestWaitMs = 5000;
    static constexpr int PauseMs = 2;
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

CSettingsStore& CSettingsStore::Global() {
    static CSettingsStore store(DefaultPath());
    return store;
}

CSettingsStore::CSettingsStore(const QString& path) : path_(path) {}

QString CSettingsStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Norvik/Corvane.ini");
}

int CSettingsStore::GetInt(const QString& section, const QString& key, int defaultValue) const {
    const std::shared_ptr<const IniView> view = ReadView(path_);
    const IniView::Entry* entry = view->Find(section, key);
    bool ok = false;
    const int number = entry ? entry->value.trimmed().toInt(&ok) : 0;
    if (!ok) return defaultValue;
    if (const SettingKey* known = Settings::Find(section, key); known && !known->InRange(number))
        return known->outsideReadsAsMaximum ? known->maximum : defaultValue;
    return number;
}

QString CSettingsStore::GetString(const QString& section, const QString& key, const QString& defaultValue) const {
    const std::shared_ptr<const IniView> view = ReadView(path_);
    const IniView::Entry* entry = view->Find(section, key);
    return entry ? entry->value : defaultValue;
}

bool CSettingsStore::Write(const QString& section, const QString& key, const QString& text) {
    std::lock_guard guard(WriteLock());
    const CProcessWriteLock shared(path_);
    if (!shared.Held()) return false;  // another program held it for seconds: the caller says so
    IniView view = *ReadView(path_);
    if (!view.readable) return false;
    if (!view.problems.isEmpty()) {
        // Kept before the first change, so nothing the store could not read is lost.
        const QString copy = path_ + QStringLiteral(".damaged");
        if (!QFileInfo::exists(copy) && SafeFile::WriteAll(copy, view.bytes) != FileRefusal::None) return false;
    }
    const QByteArray line = key.toUtf8() + '=' + Escape(text);
    QList<QByteArray>& lines = view.lines;
    if (const IniView::Entry* entry = view.Find(section, key)) {
        lines[entry->line] = line;
    } else {
        // After the section's last key, or a new section at the end.
        qsizetype at = -1;
        for (const IniView::Entry& e : view.entries)
            if (e.section == section) at = std::max(at, e.line);
        if (at < 0) {
            for (qsizetype n = 0; n < lines.size(); ++n)
                if (lines[n].trimmed() == '[' + section.toUtf8() + ']') at = n;
        }
        if (at >= 0) {
            lines.insert(at + 1, line);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines.append(QByteArray());
            lines.append('[' + section.toUtf8() + ']');
            lines.append(line);
        }
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    ForgetView();
    return SafeFile::WriteAll(path_, lines.join('\n') + '\n') == FileRefusal::None;
}

bool CSettingsStore::WriteInt(const QString& section, const QString& key, int value) {
    if (const SettingKey* known = Settings::Find(section, key); known && (known->isString || !known->InRange(value)))
        return false;
    return Write(section, key, QString::number(value));
}

bool CSettingsStore::WriteString(const QString& section, const QString& key, const QString& value) {
    if (const SettingKey* known = Settings::Find(section, key); known && !known->isString) {
        bool ok = false;
        const int number = value.trimmed().toInt(&ok);
        if (!ok || !known->InRange(number)) return false;
    }
    return Write(section, key, value);
}

bool CSettingsStore::Contains(const QString& section, const QString& key) const {
    return ReadView(path_)->Find(section, key) != nullptr;
}

QStringList CSettingsStore::Problems() const { return ReadView(path_)->problems; }

int CSettingsStore::Get(const SettingKey& key, InstanceKind kind) const {
    return GetInt(key.Section(kind), QString::fromLatin1(key.key), key.intDefault);
}

int CSettingsStore::Get(const SettingKey& key, InstanceKind kind, int computedDefault) const {
    return GetInt(key.Section(kind), QString::fromLatin1(key.key), computedDefault);
}

QString CSettingsStore::GetText(const SettingKey& key, InstanceKind kind) const {
    return GetString(key.Section(kind), QString::fromLatin1(key.key), QString::fromUtf8(key.stringDefault));
}

bool CSettingsStore::Set(const SettingKey& key, int value, InstanceKind kind) {
    return WriteInt(key.Section(kind), QString::fromLatin1(key.key), value);
}

bool CSettingsStore::SetText(const SettingKey& key, const QString& value, InstanceKind kind) {
    return WriteString(key.Section(kind), QString::fromLatin1(key.key), value);
}

QStringList CSettingsStore::Sections() const {
    QStringList sections = ReadView(path_)->sections;
    sections.removeAll(QStringLiteral("General"));
    return sections;
}

QStringList CSettingsStore::Keys(const QString& section) const { return ReadView(path_)->keys.value(section); }

QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists()) return documents;
    return QDir::homePath();
}

QString PagesFolder(CSettingsStore& store) {
    QString folder = store.GetText(Settings::RootFolder);
    if (folder.isEmpty()) {
        folder = DocumentsFolder() + QStringLiteral("/Corvane");
        QDir().mkpath(folder);
        store.SetText(Settings::RootFolder, folder);
    }
    return folder;
}
