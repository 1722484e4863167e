// Any bytes as a window-state file: every line parses into bounds a screen can take,
// a parsed line formats and parses back to itself (its address without a login), and
// the state written again reads back into the same lines.

#include "app/screenplacement.h"
#include "fuzzfile.h"
#include "runtime/credentials.h"
#include "tearoff_tools/statefile.h"

using FuzzFile::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile::put(QStringLiteral("Fuzz State"), FuzzFile::bytes(data, size));
    const std::optional<QStringList> lines = StateFile::readLines(path);
    require(lines.has_value() && !lines->isEmpty());

    const QList<QRect> screens = {QRect(0, 0, 1920, 1080)};
    QList<StateFile::Line> parsed;
    for (const QString &text : *lines) {
        const StateFile::Line line = StateFile::parseLine(text);
        require(StateFile::parseLine(StateFile::formatLine(line)).url == Credentials::withoutUserInfo(line.url));
        require(StateFile::parseLine(StateFile::formatLine(line)).bounds == line.bounds);
        const QRect placed = Utilidades::placeOnScreen(line.bounds, QSize(100, 100), screens);
        require(placed.width() >= 100 && placed.height() >= 100);
        parsed.append(line);
    }

    const QString copy = FuzzFile::scratch().filePath(QStringLiteral("Fuzz State Copy"));
    require(StateFile::write(copy, parsed));
    const std::optional<QStringList> back = StateFile::readLines(copy);
    require(back.has_value() && back->size() == parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const StateFile::Line line = StateFile::parseLine(back->at(i));
        require(line.url == Credentials::withoutUserInfo(parsed[i].url) && line.bounds == parsed[i].bounds);
    }
    StateFile::nameProblem(lines->first());
    return 0;
}
