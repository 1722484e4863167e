#pragma once

#include <QString>

// The rules for a name the user gives an item that becomes a file name in a folder of
// the program's: a webcam link file, a library folder, a tear file.
namespace ItemName {

enum class Problem {
    None,
    Empty,
    Slash,            // would name an item in another folder
    LeadingFullStop,  // hidden, or "." and ".."
    ControlCharacter, // a line break would also break the lines of the file it names
    Colon,            // the program never lets a name hold one, typed or pasted
};

Problem check(const QString &name);
// A name that check() accepts, made from one that came from elsewhere (a name made
// from an address, a list entry): "/", ":" and control characters become "-", and
// leading full stops go. Empty when nothing is left.
QString proposed(const QString &name);
// What the user reads about a refused name; empty for Problem::None.
QString problemText(Problem problem);

} // namespace ItemName
