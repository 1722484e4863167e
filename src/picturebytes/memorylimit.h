#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace PictureBytes {

// The memory the process may have: the machine's (MemTotal), or less where a control
// group it is in limits it. The group's own limit and every one above it count, under
// cgroup v1 (memory.limit_in_bytes of the memory controller) and v2 (memory.max): a
// systemd MemoryMax or a container without a namespace of its own sets the limit on a
// group above the process's, which its root file does not show. Reads only the files
// it is given, so tests can give their own.
class MemoryLimit
{
public:
    struct Files
    {
        QString meminfo = QStringLiteral("/proc/meminfo");
        QString cgroup = QStringLiteral("/proc/self/cgroup");       // the process's groups
        QString mountinfo = QStringLiteral("/proc/self/mountinfo"); // where the hierarchies are
    };

    MemoryLimit() = default;
    explicit MemoryLimit(Files files) : m_files(std::move(files)) {}

    // A folder of the process's own group, with the file that holds its limit.
    struct Group
    {
        QString folder;
        QString limitFile; // "memory.max" (v2) or "memory.limit_in_bytes" (v1)
        QString mountPoint; // the top of the hierarchy as mounted
    };
    // The process's own group in each hierarchy that limits memory and is mounted here.
    QList<Group> ownGroups() const;

    // MemTotal; 0 when it cannot be read.
    qint64 machineBytes() const;
    // The smallest limit of the process's groups and those above them; 0 when none has one.
    qint64 groupBytes() const;
    // The smaller of the two, or the one that is known; 0 when neither is.
    qint64 bytes() const;

private:
    Files m_files;
};

} // namespace PictureBytes
