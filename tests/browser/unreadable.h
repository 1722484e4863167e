#pragma once

#include <optional>

#include <QFile>
#include <QString>

#include "common/droppedrights.h"

// Makes a folder unreadable for the rest of its scope, also for tests run as root (whose
// rights the calling thread gives up meanwhile).
class Unreadable
{
public:
    explicit Unreadable(const QString &folder)
        : m_folder(folder)
    {
        QFile::setPermissions(folder, QFileDevice::Permissions());
        m_rights.emplace();
    }
    ~Unreadable()
    {
        m_rights.reset();
        QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    Unreadable(const Unreadable &) = delete;
    Unreadable &operator=(const Unreadable &) = delete;

    // False when the test runs as root and cannot give up root's rights.
    bool effective() const { return m_rights->effective(); }

private:
    QString m_folder;
    std::optional<DroppedFileRights> m_rights;
};
