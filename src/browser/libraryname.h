#pragma once

#include <QString>

// The rules for the name of a webcam link file or a library folder, which becomes a
// file name inside the chosen folder.
namespace LibraryName {

enum class Problem {
    None,
    Empty,
    Slash,            // would name an item in another folder
    LeadingFullStop,  // hidden, or "." and ".."
    ControlCharacter, // a line break would also break the link file's lines
    Colon,            // the program never lets a name hold one, typed or pasted
};

Problem check(const QString &name);
// A name that check() accepts, made from one that came from elsewhere (a name made
// from an address, a list entry): "/", ":" and control characters become "-", and
// leading full stops go.
QString proposed(const QString &name);
// What the user reads about a refused name; empty for Problem::None.
QString problemText(Problem problem);

// Whether the folder already holds an item of exactly that name, a dangling link
// included. The edited item itself does not count, so a webcam can be saved under
// its own name.
bool clashes(const QString &folder, const QString &name, const QString &editedItem = {});

} // namespace LibraryName
