#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// The window-state file, without any window: one line per shown torn-off window,
// "URL^left^top^width^height^", MacRoman (UTF-8 behind a byte-order mark when MacRoman
// cannot hold it), LF, no header.
namespace StateFile {

struct Line {
    QString url;
    QRect bounds;
};

// The line the writer puts down for a window: the address without a login written
// into it, which is the window's own business.
QString formatLine(const Line &line);
// Whether a line's address stands for a window's address: the same, logins aside,
// without regard to case.
bool sameAddress(const QString &windowUrl, const QString &lineUrl);
// A line as read back. A full line's URL is everything before its last five
// separators, so a URL holding "^" still matches; a shorter line's URL stops at its
// first "^" and its missing numbers are 0.
Line parseLine(const QString &text);
// The leading decimal number of a field, as an integer; 0 when it has none.
int fieldValue(const QString &field);

// Writes the lines atomically and owner-only (a file of older runs may hold a login);
// false, and the reason in *error, when it could not.
bool write(const QString &path, const QList<Line> &lines, QString *error = nullptr);
// The lines of a state file; nothing when it cannot be read or is too large to be
// one. An empty file gives one empty line, as a reader that tests for the end after
// each line sees it.
std::optional<QStringList> readLines(const QString &path);

// Why a state name cannot be a file name of the states folder; empty when it can.
QString nameProblem(const QString &name);
// Why a name cannot be given to a new state file: as nameProblem, and also control
// characters or a name longer than a file name may be.
QString newNameProblem(const QString &name);

// The longest file name, in bytes, that the file system takes.
inline constexpr int kMaxNameBytes = 255;

} // namespace StateFile
