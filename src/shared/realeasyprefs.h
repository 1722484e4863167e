#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include "shared/foldertreelist.h"

// The program's settings: a list of name and value pairs kept in memory for the whole
// run, read from one text file at launch and written back at quit. Every read passes
// its own default; names are compared without regard to case. Entries may be read and
// set on any thread (the checker's downloads read the proxy on theirs); opening the
// store, the lists of entries and writing the file are the GUI thread's.
namespace REALEasyPrefs {

// Opens the store: the folder of that name in the user's configuration folder (made
// 0700 when missing; none when the name is empty) and the file of that name in it
// (made empty and 0600 when missing, else read). Call once at launch.
void InitPrefFile(const QString &fileName, const QString &folderName);
// Where InitPrefFile puts the folder of that name, before it is opened.
QString folderFor(const QString &folderName);

// Why the preferences file that was there could not be read by InitPrefFile; empty
// when it was read or made. Such a file is the user's settings all the same: it is left
// as it is, and WritePrefsFile writes nothing and says why.
QString unreadable();

// The program's own folder, absolute; empty when InitPrefFile was given no folder name.
QString prefFolder();
// The preferences file, absolute; empty before InitPrefFile.
QString prefFile();

QString GetPrefString(const QString &name, const QString &def);
void SetPrefString(const QString &name, const QString &value);

// Several entries that belong together (the proxy's switch, server and port), read or
// set at once: no set on another thread comes between them. Each name is read with its
// default; the values come back in the order of the names.
QStringList GetPrefStrings(const QList<std::pair<QString, QString>> &namesAndDefaults);
void SetPrefStrings(const QList<std::pair<QString, QString>> &entries);

// Read as the decimal number at the start of the value; 0 when it has none.
qint32 GetPrefNumber(const QString &name, qint32 def);
void SetPrefNumber(const QString &name, qint32 value);

// True only for "true" in any case; any other stored word is false.
bool GetPrefBoolean(const QString &name, bool def);
void SetPrefBoolean(const QString &name, bool value);

// "red,green,blue"; a missing field is 0, components are held to 0..255.
QColor GetPrefColor(const QString &name, const QColor &def);
void SetPrefColor(const QString &name, const QColor &color);

// An absolute path; empty stands for no item. Setting an empty path deletes the entry.
QString GetPrefFolderItem(const QString &name, const QString &defPath);
void SetPrefFolderItem(const QString &name, const QString &path);

// "left,top,width,height" of a window's content area; a missing field is 0. Positions
// are held within 2^24 of the origin, sizes to 0..2^24.
QRect GetPrefBounds(const QString &name, const QRect &current);
// No bounds deletes the entry.
void SetPrefBounds(const QString &name, const std::optional<QRect> &bounds);

// The expanded folders and the selection of a folder-tree list, kept under
// name + " Items", name + " Item " + i and name + " Selection". Restoring returns
// false when neither expanded folders nor a selection were stored.
bool GetPrefFileList(const QString &name, FolderTreeList &list);
void SetPrefFileList(const QString &name, const FolderTreeList &list);

// Removes every entry of that name.
void DeletePref(const QString &name);

// Rewrites the file from memory, atomically and owner-only. On failure the old file
// stays as it was, false is returned and the reason goes to *error.
bool WritePrefsFile(QString *error = nullptr);

// Called after each read or set of entries has finished, on the thread that made it,
// with the names it reached (a group's together); none when empty. For tests that put a
// step of their own between two accesses.
using AccessHook = std::function<void(const QStringList &names)>;
void setAccessHookForTests(AccessHook hook);

// Forgets the file and every entry, as before InitPrefFile. For tests.
void ResetForTests();

} // namespace REALEasyPrefs
