/*
 * Converts torn-off window states between Line values and the caret-separated text of a state
 * file, and checks state names before they become file names. formatLine and parseLine are the two
 * directions of one line: parseLine counts on the trailing separator formatLine puts after the
 * height. fieldValue turns each number field into a bounded integer, and write and readLines move
 * whole lists of lines to and from disk. The functions share only the constants below.
 */
#include "tearoff_tools/statefile.h"

#include <QFile>
#include <QObject>

#include <algorithm>
#include <cmath>

#include "runtime/atomicfile.h"
#include "runtime/credentials.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"

namespace StateFile {

namespace {

constexpr QChar kSeparator = u'^';
constexpr int kNumberFields = 4;
// A state holds a line per window: a megabyte is thousands of windows.
constexpr qint64 kMaxFileBytes = 1 << 20;
// Far beyond any screen, yet safe to add widths to without overflow.
constexpr double kMaxCoordinate = 1'000'000;

} // namespace

QString formatLine(const Line &line)
{
    const QRect &b = line.bounds;
    // The separator after the height makes a full line split into the URL parts plus five more,
    // the last of them empty.
    return Credentials::withoutUserInfo(line.url) + kSeparator + QString::number(b.left()) + kSeparator + QString::number(b.top()) + kSeparator
           + QString::number(b.width()) + kSeparator + QString::number(b.height()) + kSeparator;
}

bool sameAddress(const QString &windowUrl, const QString &lineUrl)
{
    return Credentials::withoutUserInfo(windowUrl).compare(Credentials::withoutUserInfo(lineUrl), Qt::CaseInsensitive)
        == 0;
}

int fieldValue(const QString &field)
{
    // The longest leading decimal number, as a lenient reader takes it: "12px" is 12.
    qsizetype end = 0;
    // The scan takes an optional sign, then digits with at most one point, so "-12.7px" gives
    // "-12.7", "1.2.3" gives "1.2" and "1e9" gives "1".
    const QString text = field.trimmed();
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    bool point = false;
    while (end < text.size() && (text[end].isDigit() || (!point && text[end] == u'.'))) {
        point = point || text[end] == u'.';
        ++end;
    }
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // Truncates toward zero, then clamps: "-12.7" is -12, "5000000" is 1000000.
    return static_cast<int>(std::clamp(std::trunc(value), -kMaxCoordinate, kMaxCoordinate));
}

Line parseLine(const QString &text)
{
    const QStringList parts = text.split(kSeparator);
    Line line;
    QStringList numbers;
    // "a^b^1^2^3^4^" splits into seven parts, so the first two join back into the URL "a^b" and
    // the next four are the numbers.
    if (parts.size() > kNumberFields + 1) {
        // A full line: the last five separators close the URL and the four numbers.
        const qsizetype urlParts = parts.size() - (kNumberFields + 1);
        line.url = parts.mid(0, urlParts).join(kSeparator);
        numbers = parts.mid(urlParts, kNumberFields);
    } else {
        line.url = parts.value(0);
        // "x^5" gives URL "x" and numbers ["5"]; value() returns an empty string for the missing
        // ones, which fieldValue reads as 0.
        numbers = parts.mid(1);
    }
    line.bounds = QRect(fieldValue(numbers.value(0)), fieldValue(numbers.value(1)), fieldValue(numbers.value(2)),
                        fieldValue(numbers.value(3)));
    return line;
}

bool write(const QString &path, const QList<Line> &lines, QString *error)
{
    QStringList text;
    text.reserve(lines.size());
    for (const Line &line : lines)
        text.append(formatLine(line));
    return Runtime::writeMacRomanOrUtf8Lines(path, text, Runtime::FileAccess::Private).report(error);
}

std::optional<QStringList> readLines(const QString &path)
{
    QByteArray data;
    if (!Runtime::readWholeFile(path, &data, kMaxFileBytes))
        return std::nullopt;
    // The encoding mark is stripped before line splitting so it does not end up in the first URL.
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    Runtime::LineReader reader(std::move(data));
    QStringList lines;
    // The do-while yields at least one line, even for empty data.
    do
        lines.append(Runtime::decode(reader.readLine(), encoding));
    while (!reader.atEnd());
    return lines;
}

QString nameProblem(const QString &name)
{
    if (name.isEmpty())
        return QObject::tr("A windows state needs a name.");
    // A NUL byte cannot appear in a native path, and "/" would reach outside the states folder.
    if (name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return QObject::tr("A windows state cannot be named %1: a name must not be \".\" or \"..\" nor hold \"/\".")
            .arg(u'"' + name + u'"');
    return {};
}

QString newNameProblem(const QString &name)
{
    if (QString problem = nameProblem(name); !problem.isEmpty())
        return problem;
    // A line end or tab would break the menu entry and any listing of the folder.
    const bool control = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control)
        return QObject::tr("A windows state cannot be named so: a name must not hold control characters.");
    // Counts encoded bytes, not characters: 100 three-byte UTF-8 characters make 300 bytes, over
    // the 255 limit.
    if (QFile::encodeName(name).size() > kMaxNameBytes)
        return QObject::tr("The name %1 is too long for a windows state.").arg(u'"' + name + u'"');
    return {};
}

} // namespace StateFile
