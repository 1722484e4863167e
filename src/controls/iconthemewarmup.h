#pragma once

#include <QStringList>

// Qt reads the icon theme's index (thousands of lines) at the first theme icon asked
// for: at start-up that is done on a thread of its own while the first window is
// built. Qt's icon loader is not thread-safe, so until ready() has returned nothing
// else may touch the icon theme (QIcon::fromTheme, QIcon::themeName, a style's standard
// icons): code that can run during start-up calls ready() first, and the start-up
// calls it once the launch is over.
namespace IconThemeWarmUp {

// Starts looking up these theme icons on a thread of its own. GUI thread only.
void start(const QStringList &names);

// Waits for the lookups started, if any; at once afterwards. GUI thread only.
void ready();

} // namespace IconThemeWarmUp
