#pragma once

#include <QString>

// The program's own read-only folders. Both are fixed when the program is built:
// the build tree's folders when it runs from there, the installed ones otherwise.
// Nothing is looked for beside the program or in the working folder.
namespace ProgramFolders {

// Whether the running program is the one in the build tree.
bool runningFromBuildTree();
// The standard cams tree: <prefix>/share/oculora/WebCams, or resources/WebCams of the
// source tree.
QString standardCams();
// The folder that holds libweftkit.so: <libdir>/oculora, or the build tree's plugin folder.
QString plugins();

} // namespace ProgramFolders
