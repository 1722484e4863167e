#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The helpers on the road of every picture download: the file it goes into, the
// test that throws away blank pictures, and reading the picture safely.
namespace Utilidades {

// Decoding a picture may take at most this much memory, so a small file that
// claims a huge size cannot exhaust it.
constexpr int kPictureAllocationLimitMiB = 256;

// False when ten pixels picked at random are all pure white.
bool CheckPicture(const QImage &picture);

bool EqualColors(const QColor &a, const QColor &b);

// A new, empty file readable by the user alone, in a folder private to this
// process; empty when none could be made.
QString GetNewTempFile();

// Removes the folders of temporary files that earlier runs of this user left in the
// temporary folder when they ended without tidying up (killed, crashed). Each run's
// folder carries its process number; folders of running processes stay. The first
// GetNewTempFile of a run does this by itself.
void RemoveTempFoldersOfEndedRuns(const QString &temporaryFolder);

// Deletes the file when there is one; nothing is reported.
void DeleteTempFile(const QString &file);

// The picture in the file, or a null picture when it holds none that can be read
// within the allocation limit.
QImage OpenPicture(const QString &file);

} // namespace Utilidades
