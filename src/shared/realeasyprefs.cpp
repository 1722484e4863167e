/*
 * Keeps every setting in one process-wide Store of parallel name and value lists, behind a single
 * mutex that each accessor holds only for its own look. The typed getters and setters turn their
 * values into text and go through GetPrefString and SetPrefString, so case-insensitive matching,
 * locking and the test hook live in one place. InitPrefFile must run first: it resets the store,
 * fixes the file path and loads the pairs, and WritePrefsFile later writes a snapshot of them
 * back, refusing when that load failed.
 */
#include "shared/realeasyprefs.h"

#include <algorithm>
#include <atomic>

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QtDebug>

#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/leadingnumber.h"

namespace REALEasyPrefs {

namespace {

// A settings file holds a few dozen entries; anything far larger is not ours.
constexpr qint64 maxPrefsFileSize = 1024 * 1024;

// names[i] and items[i] form one entry, so the two lists always change together; unreadable, once
// set by load, stops WritePrefsFile.
struct Store
{
    QString folder;
    QString file;
    QStringList names;
    QStringList items;
    QString unreadable;
};

Store &store()
{
    static Store s;
    return s;
}

// Held for every look at the store: the checker's thread reads the proxy while the GUI
// thread may be writing the preferences.
QMutex &storeLock()
{
    static QMutex lock;
    return lock;
}

// Lets each accessor skip afterAccess, and its lock, when no test hook is set.
std::atomic<bool> &hooked()
{
    static std::atomic<bool> set {false};
    return set;
}

AccessHook &accessHook()
{
    static AccessHook hook;
    return hook;
}

// The hook is copied under the lock but called after releasing it, so a hook that itself gets or
// sets entries does not wait on a lock its caller still holds.
void afterAccess(const QStringList &names)
{
    AccessHook hook;
    {
        const QMutexLocker locker(&storeLock());
        hook = accessHook();
    }
    if (hook)
        hook(names);
}

// The caller holds the store's lock; with duplicate names, as a loaded file may hold, the first
// one wins.
qsizetype indexOf(const QString &name)
{
    const QStringList &names = store().names;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Lines pair up as name then value, so a file of A, 1, B, 2 gives A=1 and B=2.
void load(const QString &path)
{
    QByteArray data;
    QString error;
    if (!Runtime::readWholeFile(path, &data, maxPrefsFileSize, &error)) {
        // A failed read leaves no entries and records a reason that is never empty, since
        // unreadable() takes emptiness to mean the file was read.
        qWarning("Cannot read the preferences file %s: %s", qPrintable(path), qPrintable(error));
        const QMutexLocker locker(&storeLock());
        store().unreadable = error.isEmpty() ? QStringLiteral("unknown error") : error;
        return;
    }
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    Runtime::LineReader reader(std::move(data));
    const QMutexLocker locker(&storeLock());
    Store &s = store();
    while (!reader.atEnd()) {
        s.names.append(Runtime::decode(reader.readLine(), encoding));
        // A last name without its value line gets an empty value.
        s.items.append(Runtime::decode(reader.readLine(), encoding));
    }
}

// Always returns exactly count numbers, filling missing fields with 0: "10,20" with count 3 gives
// 10, 20, 0.
QList<qint32> numberFields(const QString &text, int count)
{
    const QStringList fields = text.split(u',');
    QList<qint32> numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(i < fields.size() ? Utilidades::leadingNumber(fields[i]) : 0);
    return numbers;
}

QString listKey(const QString &name, const char *suffix)
{
    return name + QLatin1String(suffix);
}

QString itemKey(const QString &name, qint32 i)
{
    return name + QStringLiteral(" Item ") + QString::number(i);
}

} // namespace

void InitPrefFile(const QString &fileName, const QString &folderName)
{
    // Starting from an empty store means a second call never mixes in entries or a stale
    // unreadable reason from an earlier file.
    ResetForTests();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(base);
    QString folder = base;
    QString ownFolder;
    if (!folderName.isEmpty()) {
        ownFolder = folderFor(folderName);
        folder = ownFolder;
        // A folder that cannot be made only warns; the file path still points into it, so the
        // create or write that follows fails and reports it.
        if (!QFileInfo(ownFolder).isDir()
            && !QDir().mkdir(ownFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qWarning("Cannot create the preferences folder %s", qPrintable(ownFolder));
    }
    const QString file = QDir(folder).absoluteFilePath(fileName);
    {
        const QMutexLocker locker(&storeLock());
        store().folder = ownFolder;
        store().file = file;
    }
    if (QFileInfo::exists(file)) {
        load(file);
    } else {
        // A missing file is written empty and owner-only instead of being loaded, and the store
        // stays empty.
        const Runtime::WriteResult made = Runtime::writeFileAtomically(file, {}, Runtime::FileAccess::Private);
        if (!made)
            qWarning("Cannot create the preferences file %s: %s", qPrintable(file), qPrintable(made.reason()));
    }
}

QString folderFor(const QString &folderName)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).absoluteFilePath(folderName);
}

QString unreadable()
{
    const QMutexLocker locker(&storeLock());
    return store().unreadable;
}

QString prefFolder()
{
    const QMutexLocker locker(&storeLock());
    return store().folder;
}

QString prefFile()
{
    const QMutexLocker locker(&storeLock());
    return store().file;
}

namespace {

// Both with the store's lock held.
QString valueOf(const QString &name, const QString &def)
{
    const qsizetype i = indexOf(name);
    return i < 0 ? def : store().items[i];
}

// Replaces the first match's value, keeping its stored spelling, or appends the name as the caller
// spelled it.
void setValue(const QString &name, const QString &value)
{
    const qsizetype i = indexOf(name);
    if (i >= 0) {
        store().items[i] = value;
    } else {
        store().names.append(name);
        store().items.append(value);
    }
}

} // namespace

QString GetPrefString(const QString &name, const QString &def)
{
    QString value;
    {
        const QMutexLocker locker(&storeLock());
        value = valueOf(name, def);
    }
    if (hooked())
        afterAccess({name});
    return value;
}

void SetPrefString(const QString &name, const QString &value)
{
    {
        const QMutexLocker locker(&storeLock());
        setValue(name, value);
    }
    if (hooked())
        afterAccess({name});
}

// One lock hold covers every name, so a SetPrefStrings on another thread lands wholly before or
// after; the hook gets all the names in one call.
QStringList GetPrefStrings(const QList<std::pair<QString, QString>> &namesAndDefaults)
{
    QStringList values;
    QStringList names;
    {
        const QMutexLocker locker(&storeLock());
        for (const auto &[name, def] : namesAndDefaults) {
            values.append(valueOf(name, def));
            names.append(name);
        }
    }
    if (hooked())
        afterAccess(names);
    return values;
}

void SetPrefStrings(const QList<std::pair<QString, QString>> &entries)
{
    QStringList names;
    {
        const QMutexLocker locker(&storeLock());
        for (const auto &[name, value] : entries) {
            setValue(name, value);
            names.append(name);
        }
    }
    if (hooked())
        afterAccess(names);
}

qint32 GetPrefNumber(const QString &name, qint32 def)
{
    // The default goes through text as well, so it comes back unchanged; a stored "12px" gives 12.
    return Utilidades::leadingNumber(GetPrefString(name, QString::number(def)));
}

void SetPrefNumber(const QString &name, qint32 value)
{
    SetPrefString(name, QString::number(value));
}

bool GetPrefBoolean(const QString &name, bool def)
{
    const QString text = GetPrefString(name, def ? QStringLiteral("true") : QStringLiteral("false"));
    // A stored "yes" or "1" reads as false.
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void SetPrefBoolean(const QString &name, bool value)
{
    SetPrefString(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QColor GetPrefColor(const QString &name, const QColor &def)
{
    // toRgb gives red, green and blue for a default held in another colour spec; a stored "300,-5"
    // gives 255, 0, 0.
    const QColor d = def.toRgb();
    const QString defText = QStringLiteral("%1,%2,%3").arg(d.red()).arg(d.green()).arg(d.blue());
    const QList<qint32> c = numberFields(GetPrefString(name, defText), 3);
    return QColor(std::clamp(c[0], 0, 255), std::clamp(c[1], 0, 255), std::clamp(c[2], 0, 255));
}

void SetPrefColor(const QString &name, const QColor &color)
{
    const QColor c = color.toRgb();
    SetPrefString(name, QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()));
}

QString GetPrefFolderItem(const QString &name, const QString &defPath)
{
    return GetPrefString(name, defPath);
}

void SetPrefFolderItem(const QString &name, const QString &path)
{
    if (path.isEmpty())
        DeletePref(name);
    else
        SetPrefString(name, path);
}

QRect GetPrefBounds(const QString &name, const QRect &current)
{
    const QString defText = QStringLiteral("%1,%2,%3,%4")
                                .arg(current.left()).arg(current.top()).arg(current.width()).arg(current.height());
    const QList<qint32> b = numberFields(GetPrefString(name, defText), 4);
    // Far beyond any screen, and small enough that the rectangle's edges stay in range.
    constexpr qint32 far = 1 << 24;
    // far is 16777216, so left plus width is at most 33554432, well inside qint32.
    return QRect(std::clamp(b[0], -far, far), std::clamp(b[1], -far, far), std::clamp(b[2], 0, far),
                 std::clamp(b[3], 0, far));
}

void SetPrefBounds(const QString &name, const std::optional<QRect> &bounds)
{
    if (!bounds) {
        DeletePref(name);
        return;
    }
    SetPrefString(name, QStringLiteral("%1,%2,%3,%4")
                            .arg(bounds->left()).arg(bounds->top()).arg(bounds->width()).arg(bounds->height()));
}

// Each stored item is opened in turn, even an empty one, and SelectFolderItem is called even with
// an empty selection; a count of 0 with a selection still returns true.
bool GetPrefFileList(const QString &name, FolderTreeList &list)
{
    bool stored = false;
    const qint32 count = GetPrefNumber(listKey(name, " Items"), 0);
    for (qint32 i = 0; i < count; ++i) {
        list.OpenFolderItem(GetPrefFolderItem(itemKey(name, i), QString()));
        stored = true;
    }
    const QString selection = GetPrefFolderItem(listKey(name, " Selection"), QString());
    if (!selection.isEmpty())
        stored = true;
    list.SelectFolderItem(selection);
    return stored;
}

void SetPrefFileList(const QString &name, const FolderTreeList &list)
{
    // Old entries go first so a shorter list leaves no stale items: going from 5 items to 3, Item
    // 3 and Item 4 are deleted.
    const qint32 oldCount = GetPrefNumber(listKey(name, " Items"), 0);
    DeletePref(listKey(name, " Items"));
    for (qint32 i = 0; i < oldCount; ++i)
        DeletePref(itemKey(name, i));
    DeletePref(listKey(name, " Selection"));

    qint32 count = 0;
    const int rows = list.rowCount();
    // Only expanded rows are kept, numbered from 0 with no gaps whatever their row numbers.
    for (int row = 0; row < rows; ++row) {
        if (list.isRowExpanded(row)) {
            SetPrefFolderItem(itemKey(name, count), list.rowPath(row));
            ++count;
        }
    }
    SetPrefNumber(listKey(name, " Items"), count);
    // An empty selection deletes the entry through SetPrefFolderItem; each of these calls takes
    // the lock on its own, so another thread can see the list half rewritten.
    SetPrefFolderItem(listKey(name, " Selection"), list.GetSelectedItem());
}

void DeletePref(const QString &name)
{
    const QMutexLocker locker(&storeLock());
    Store &s = store();
    // Walks backwards so removeAt does not shift entries not yet looked at; unlike the setters, no
    // access hook is called.
    for (qsizetype i = s.names.size() - 1; i >= 0; --i) {
        if (s.names[i].compare(name, Qt::CaseInsensitive) == 0) {
            s.names.removeAt(i);
            s.items.removeAt(i);
        }
    }
}

bool WritePrefsFile(QString *error)
{
    QMutexLocker locker(&storeLock());
    // A copy is taken and the lock dropped before encoding and writing, so accessors on other
    // threads are not held up; sets made after this point are not in this write.
    const Store s = store();
    locker.unlock();
    if (s.file.isEmpty()) {
        if (error)
            *error = QStringLiteral("the preferences file was never opened");
        return false;
    }
    if (!s.unreadable.isEmpty()) {
        if (error)
            *error = QStringLiteral("the preferences file could not be read (%1), and is kept as it is")
                         .arg(s.unreadable);
        return false;
    }
    QStringList lines;
    lines.reserve(s.names.size() * 2);
    for (qsizetype i = 0; i < s.names.size(); ++i) {
        // Each name and value must stay a single line, or reading the file back would pair them
        // wrongly.
        lines.append(Runtime::oneLine(s.names[i]));
        lines.append(Runtime::oneLine(s.items[i]));
    }
    const QString text = lines.join(u'\n');
    // A value MacRoman cannot hold (a path in Cyrillic, say) must not come back as "?".
    QByteArray data = Runtime::toMacRomanOrUtf8(text);
    // An empty store writes an empty file, with no lone newline.
    if (!lines.isEmpty())
        data += '\n';
    const Runtime::WriteResult written = Runtime::writeFileAtomically(s.file, data, Runtime::FileAccess::Private);
    if (!written) {
        qWarning("Cannot write the preferences file %s: %s", qPrintable(s.file), qPrintable(written.reason()));
        return written.report(error);
    }
    return true;
}

void setAccessHookForTests(AccessHook hook)
{
    const QMutexLocker locker(&storeLock());
    // Setting an empty hook clears the flag, so accessors go back to skipping afterAccess.
    hooked() = bool(hook);
    accessHook() = std::move(hook);
}

void ResetForTests()
{
    const QMutexLocker locker(&storeLock());
    // The access hook and its flag are kept.
    store() = Store();
}

} // namespace REALEasyPrefs
