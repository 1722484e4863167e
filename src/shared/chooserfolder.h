#pragma once

#include <QString>

// Where a file chooser for saving starts: in the folder last used for that kind of
// file, kept in the preferences, while it still exists; else in the desktop's folder
// for that kind (Pictures, Videos); else at home. Never the folder the program was
// started from.
namespace ChooserFolder {

enum class Kind { Picture, Movie };

QString startFolder(Kind kind);
// fileName in the start folder: what a save chooser proposes.
QString proposedPath(Kind kind, const QString &fileName);
// The folder of a chosen file becomes the one to start in next time.
void remember(Kind kind, const QString &chosenPath);

} // namespace ChooserFolder
