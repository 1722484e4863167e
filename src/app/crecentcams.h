#pragma once

#include <QList>
#include <QString>

#include "shared/cwebcam.h"
#include "shared/recentcamsfile.h"

// The webcams last put on show in the browser, newest first, as the Go menu lists
// them. Kept in "recent.txt" of the preferences folder: read when the list is made,
// written at quit. The list holds the records it is given, not copies, so what the
// browser later stores in a record (a typed password) is what is written.
class CRecentCams
{
public:
    // The most entries the list keeps.
    static constexpr int kMaxEntries = RecentCamsFile::kMaxRecords;
    static constexpr const char *kFileName = "recent.txt";

    // Reads "recent.txt" of that folder and fills the Go menu.
    explicit CRecentCams(const QString &folder);
    virtual ~CRecentCams() = default;
    CRecentCams(const CRecentCams &) = delete;
    CRecentCams &operator=(const CRecentCams &) = delete;

    // Puts the webcam first: one already listed under the same address (letter case
    // aside) moves up, except that the first entry stays as it is.
    virtual void AddWebcam(const CWebCamPtr &cam);
    // Rebuilds the webcam items of the Go menu from the list.
    virtual void SetupMenu();
    // Enables "Clear Recent…" and the webcam items when the list is not empty.
    virtual void EnableMenuItems();
    virtual void ClearRecent();
    // Shows entry i (from 1) in the browser; an index out of range does nothing.
    virtual void GoWebCam(int i);
    // Writes the list, MacRoman, owner-only, through a temporary file; an empty list
    // removes the file. False, with the reason in *error, on failure.
    virtual bool SaveRecentFile(QString *error = nullptr);

    int count() const { return int(goList.size()); }
    // Entry i, from 1; null out of range.
    CWebCamPtr entry(int i) const { return i >= 1 && i <= count() ? goList.at(i - 1) : nullptr; }
    QString folder() const { return m_folder; }
    QString filePath() const;

    QList<CWebCamPtr> goList; // entry 1 is goList[0]

private:
    // Called once, by the constructor.
    void ReadRecentFile();

    QString m_folder;
};
