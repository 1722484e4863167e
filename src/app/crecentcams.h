#pragma once

#include <QString>

// The recent-webcams list that the Go menu shows, kept in "recent.txt" of the
// preferences folder. Not built yet: the menus change fills it in. Until then it
// holds no entries and reads and writes nothing, so an existing "recent.txt" stays
// exactly as it is.
class CRecentCams
{
public:
    explicit CRecentCams(const QString &folder) : m_folder(folder) {}
    virtual ~CRecentCams() = default;
    CRecentCams(const CRecentCams &) = delete;
    CRecentCams &operator=(const CRecentCams &) = delete;

    virtual int count() const { return 0; }
    // Writes the list to "recent.txt"; false, with the reason in *error, on failure.
    virtual bool SaveRecentFile(QString *error = nullptr)
    {
        Q_UNUSED(error)
        return true;
    }

    QString folder() const { return m_folder; }

private:
    QString m_folder;
};
