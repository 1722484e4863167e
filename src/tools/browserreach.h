#pragma once

#include <QString>

// What the search and checker windows do with the browser: view a webcam, and show
// an item in the browser's list of the library that was walked.
namespace BrowserReach {

// Reads the link file and hands the webcam to the browser, which is shown. A file
// that cannot be read (gone, a folder, not readable) does nothing, without a message.
void viewCam(const QString &linkFile);

// Shows the browser and, in its list of that library (the standard or the user's),
// opens the folders down to the item and selects it. With switchTab the browser's
// front tab turns to that library first. Nothing is selected for an item the list
// does not hold; another library leaves the lists alone.
void showLocation(const QString &library, const QString &item, bool switchTab);

} // namespace BrowserReach
