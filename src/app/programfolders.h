#pragma once

#include <QString>

// The program's own read-only folders: the build tree's when it runs from there,
// otherwise the installed ones, found relative to the program's own folder (bin/ beside
// share/oculora and the library folder's oculora/), wherever the install put them.
// Nothing is looked for in the working folder: where the program's own folder cannot be
// found, each of them is empty.
namespace ProgramFolders {

// The running program's own folder, before the application object is made too (the
// movie check asks for it first), and where /proc cannot be read.
QString programFolder();
// Whether the running program is the one in the build tree.
bool runningFromBuildTree();
// The standard cams tree: <program>/../share/oculora/WebCams, or resources/WebCams of the
// source tree.
QString standardCams();
// The folder that holds libweftkit.so and the movie check: <program>/../<libdir>/oculora,
// or the build tree's plugin folder.
QString plugins();

} // namespace ProgramFolders
