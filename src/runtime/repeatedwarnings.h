#pragma once

#include <QString>

namespace Runtime {

// Warnings of what is tried again and again (a download at every refresh): each is
// written once for its place until what happens there changes, so that a dead address
// does not fill the log with one line per retry.
namespace RepeatedWarnings {

// Writes the text as a warning unless the last one written for the place was of the
// same kind (two failures of one kind may differ in a detail, such as a file's name).
void warn(const QString &place, const QString &kind, const QString &text);
// What was tried there went well: its next failure is written again.
void settled(const QString &place);

} // namespace RepeatedWarnings

} // namespace Runtime
