#include "memorylimit.h"

#include <algorithm>

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace PictureBytes {

namespace {

// A hierarchy's limit files hold one number each; the tables of the process, a line for
// each mount of the system, may be long.
constexpr qint64 kMostNumberBytes = 4096;
constexpr qint64 kMostTableBytes = qint64(4) * 1024 * 1024;
// Groups nest no deeper than this; a walk up stops there whatever the path says.
constexpr int kMostDepth = 256;
// cgroup v1 writes "no limit" as the largest number of pages it can hold.
constexpr qint64 kUnlimited = qint64(1) << 60;

QByteArray contents(const QString &file, qint64 most)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // In pieces: a read of the most at once allocates all of it, every time the memory
    // is read again, for tables of a few kilobytes.
    constexpr qint64 kPieceBytes = 64 * 1024;
    QByteArray read;
    while (read.size() < most) {
        const QByteArray piece = in.read(std::min(kPieceBytes, most - read.size()));
        if (piece.isEmpty())
            break;
        read += piece;
    }
    return read;
}

// The limit in a group's file: a number of bytes; none for "max" (v2), for v1's
// largest number, or when the file cannot be read.
qint64 limitIn(const QString &file)
{
    bool number = false;
    const qint64 bytes = contents(file, kMostNumberBytes).trimmed().toLongLong(&number);
    return number && bytes > 0 && bytes < kUnlimited ? bytes : 0;
}

// mountinfo writes a space, tab, newline and backslash of a path as an octal escape.
QString unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2])
            && octal(field[i + 3])) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

// The folder of the group at path (as /proc/self/cgroup names it) in a hierarchy
// mounted at mountPoint from its root; empty when the group is not in what is mounted.
QString folderOf(const QString &path, const QString &root, const QString &mountPoint)
{
    QString inside;
    if (root == u"/")
        inside = path;
    else if (path == root || path.startsWith(root + u'/'))
        inside = path.mid(root.size());
    else
        return {};
    const QString top = QDir::cleanPath(mountPoint);
    const QString folder = QDir::cleanPath(top + u'/' + inside);
    // A path that climbs out of the hierarchy (a group outside a namespace's root).
    if (folder != top && !folder.startsWith(top == u"/" ? top : top + u'/'))
        return {};
    return folder;
}

} // namespace

QList<MemoryLimit::Group> MemoryLimit::ownGroups() const
{
    // "id:controllers:path": the v2 group has id 0 and no controllers.
    QString unified, memory;
    bool haveUnified = false, haveMemory = false;
    for (const QByteArray &line : contents(m_files.cgroup, kMostTableBytes).split('\n')) {
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const QString path = QFile::decodeName(line.mid(second + 1));
        if (!path.startsWith(u'/'))
            continue;
        if (line.left(first) == "0" && controllers.isEmpty()) {
            unified = path;
            haveUnified = true;
        } else if (controllers.split(',').contains("memory")) {
            memory = path;
            haveMemory = true;
        }
    }
    QList<Group> groups;
    if (!haveUnified && !haveMemory)
        return groups;
    // "id parent device root mountPoint options [optional fields] - type source superOptions"
    for (const QByteArray &line : contents(m_files.mountinfo, kMostTableBytes).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash < 0 || dash + 3 >= fields.size())
            continue;
        const QByteArray &type = fields[dash + 1];
        QString path, limitFile;
        if (type == "cgroup2" && haveUnified) {
            path = unified;
            limitFile = QStringLiteral("memory.max");
        } else if (type == "cgroup" && haveMemory && fields[dash + 3].split(',').contains("memory")) {
            path = memory;
            limitFile = QStringLiteral("memory.limit_in_bytes");
        } else {
            continue;
        }
        const QString mountPoint = QDir::cleanPath(unescaped(fields[4]));
        const QString folder = folderOf(path, unescaped(fields[3]), mountPoint);
        if (!folder.isEmpty())
            groups.append({folder, limitFile, mountPoint});
    }
    return groups;
}

qint64 MemoryLimit::machineBytes() const
{
    for (const QByteArray &row : contents(m_files.meminfo, kMostTableBytes).split('\n')) {
        if (row.startsWith("MemTotal:")) {
            const QList<QByteArray> fields = row.mid(9).simplified().split(' ');
            return std::max<qint64>(fields.value(0).toLongLong(), 0) * 1024;
        }
    }
    return 0;
}

qint64 MemoryLimit::groupBytes() const
{
    qint64 smallest = 0;
    for (const Group &group : ownGroups()) {
        // The group's own limit and those of the groups above it, up to the top of what
        // is mounted: each holds the process to its own.
        QString folder = group.folder;
        for (int depth = 0; depth < kMostDepth; ++depth) {
            const qint64 limit = limitIn(folder + u'/' + group.limitFile);
            if (limit > 0)
                smallest = smallest > 0 ? std::min(smallest, limit) : limit;
            if (folder == group.mountPoint || folder.size() <= group.mountPoint.size())
                break;
            folder = QDir::cleanPath(folder + QStringLiteral("/.."));
        }
    }
    return smallest;
}

qint64 MemoryLimit::bytes() const
{
    const qint64 machine = machineBytes();
    const qint64 group = groupBytes();
    if (machine > 0 && group > 0)
        return std::min(machine, group);
    return std::max(machine, group);
}

} // namespace PictureBytes
