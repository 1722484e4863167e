/*
 * Turns one torn-off window's settings into the fixed lines of its file and back, and chooses the
 * file's name in the tear-off folder. toLines and write go one way, read and parse the other;
 * parse holds every number to its range, so any bytes give a usable Record. fileNameFor derives a
 * name from the title, and pathFor either keeps the window's own file or counts up to the first
 * free name.
 */
#include "shared/tearfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "runtime/nativename.h"
#include "runtime/textcodec.h"
#include "shared/leadingnumber.h"
#include "shared/textcharacters.h"
#include "shared/utilidades.h"

namespace TearFile {

namespace {

// Compared without regard to case in parse, so "floating:TRUE" reads as floating too.
const QString kFloating = QStringLiteral("Floating:true");

int held(int value, int low, int high)
{
    return std::clamp(value, low, high);
}

} // namespace

// The order here is the index parse reads each field by; the fourth and tenth lines are written as
// constants and never read back.
QStringList toLines(const Record &record)
{
    const QRect &b = record.bounds;
    return {
        record.title,
        Utilidades::asciiAddress(record.url),
        QString::number(record.rate),
        QStringLiteral("UserID"),
        record.camPass,
        QStringLiteral("%1,%2,%3,%4").arg(b.left()).arg(b.top()).arg(b.width()).arg(b.height()),
        record.visible ? QStringLiteral("1") : QStringLiteral("0"),
        record.floating ? QStringLiteral("Floating:true") : QStringLiteral("Floating:false"),
        record.showLastModif ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("0,0"),
        record.camInfo,
        record.camEmail,
        record.camICQ,
        Utilidades::asciiAddress(record.camReferer),
        QString::number(record.camTransparency),
        record.camRmveTrans ? QStringLiteral("1") : QStringLiteral("0"),
        QString::number(record.camBrightness),
        QString::number(record.camContrast),
    };
}

Record parse(QByteArray data)
{
    // The mark is taken off before lines are split, so the title does not begin with it.
    const Runtime::Encoding encoding = Runtime::takeEncodingMark(&data);
    Runtime::LineReader reader(std::move(data));
    QStringList lines;
    // Exactly kLineCount entries are appended, so every lines.at below stays inside the list.
    for (int i = 0; i < kLineCount; ++i)
        lines << Runtime::decode(reader.readLine(), encoding);

    Record record;
    record.title = lines.at(0);
    record.url = lines.at(1);
    record.rate = Utilidades::leadingNumber(lines.at(2));
    record.camPass = lines.at(4);
    const QStringList edges = lines.at(5).split(u',');
    // edges.value gives an empty string for a missing field; whatever leadingNumber makes of it,
    // width and height end at least 100. "-40000,5,50,999999" gives left -32000, top 5, width 100,
    // height 32000.
    auto edge = [&edges](int i) { return Utilidades::leadingNumber(edges.value(i)); };
    // A window the user cannot see or grab is no use: sizes start at the window's
    // minimum, and nothing goes past what the window system can place.
    record.bounds = QRect(held(edge(0), -kMaxExtent, kMaxExtent), held(edge(1), -kMaxExtent, kMaxExtent),
                          held(edge(2), 100, kMaxExtent), held(edge(3), 100, kMaxExtent));
    // An empty line, as in a short file, reads as visible; any other text but "1" reads as hidden.
    record.visible = lines.at(6).isEmpty() || lines.at(6) == u"1";
    record.floating = lines.at(7).compare(kFloating, Qt::CaseInsensitive) == 0;
    record.showLastModif = lines.at(8) == u"1";
    record.camInfo = lines.at(10);
    record.camEmail = lines.at(11);
    record.camICQ = lines.at(12);
    record.camReferer = lines.at(13);
    // An opacity near 0 would hide the window for good.
    record.camTransparency =
        lines.at(14).isEmpty() ? 100 : held(Utilidades::leadingNumber(lines.at(14)), kMinOpacity, kMaxOpacity);
    // As with the opacity above, an empty line keeps the default, here on; only "1" otherwise
    // turns it on.
    record.camRmveTrans = lines.at(15).isEmpty() || lines.at(15) == u"1";
    // Brightness and contrast are held to -100..100 whatever the line holds.
    record.camBrightness = held(Utilidades::leadingNumber(lines.at(16)), kMinAdjustment, kMaxAdjustment);
    record.camContrast = held(Utilidades::leadingNumber(lines.at(17)), kMinAdjustment, kMaxAdjustment);
    return record;
}

std::optional<Record> read(const QString &path, QString *error)
{
    QByteArray data;
    // Nothing larger than kMaxFileSize reaches parse; a file that is read always gives a Record.
    if (!Runtime::readWholeFile(path, &data, kMaxFileSize, error))
        return std::nullopt;
    return parse(data);
}

bool write(const QString &path, const Record &record, QString *error)
{
    return Runtime::writeMacRomanOrUtf8Lines(path, toLines(record), Runtime::FileAccess::Private).report(error);
}

QStringList tearFiles(const QString &folder)
{
    QStringList files;
    // An empty folder gives no files instead of QDir listing the current directory.
    if (folder.isEmpty())
        return files;
    // By their bytes: a name that is not UTF-8 still opens, and is written back as it is.
    const QDir dir(folder);
    // Symbolic links are skipped, so a link in the folder is never read as a tear file.
    for (const QString &name : Runtime::NativeName::fileNames(folder, Runtime::NativeName::Links::Skip))
        files << dir.absoluteFilePath(name);
    return files;
}

QString fileNameFor(const QString &title)
{
    QString name = TextCharacters::left(title, kNameLength);
    // "Cam: Front/Back" becomes "Cam Front-Back".
    name.remove(u':');
    for (QChar &c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            c = u'-';
    }
    // A leading dot would hide the file, and "." or ".." name no file at all.
    for (QChar &c : name) {
        if (c != u'.')
            break;
        c = u'_';
    }
    name = TextCharacters::leftBytes(name, kMaxNameBytes);
    // A title that is empty or all colons gives "Untitled".
    return name.isEmpty() ? QStringLiteral("Untitled") : name;
}

QString pathFor(const QString &folder, const QString &title, const QString &ownPath)
{
    const QString base = fileNameFor(title);
    const QDir dir(folder);
    const QFileInfo own(ownPath);
    // A file is kept only when it lies in this very folder.
    if (!ownPath.isEmpty() && own.absoluteDir() == dir) {
        // Matches the suffixes the loop below gives: " 2" to " 9" or two or more digits not
        // starting with 0; " 1" and " 02" never match.
        static const QRegularExpression numbered(QStringLiteral("^(.*) ([2-9]|[1-9][0-9]+)$"));
        const QString ownName = own.fileName();
        const QRegularExpressionMatch match = numbered.match(ownName);
        // The base is cut as the loop cuts it for that suffix: with " 12" it is held to 252 bytes,
        // the digits and the space taking the other three.
        const int room = kMaxNameBytes - int(match.captured(2).size()) - 1;
        const bool numberedOwn = match.hasMatch() && match.captured(1) == TextCharacters::leftBytes(base, room);
        // The program never gives a name that is not UTF-8: such a file came from the
        // disk so, and keeps its bytes until the user gives the window a new title.
        if (ownName == base || Runtime::NativeName::hasRawBytes(ownName) || numberedOwn)
            return own.absoluteFilePath();
    }
    // No upper bound: it ends at the first free name. A dangling link fails exists() but counts as
    // taken through isSymLink, so it is never overwritten.
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QString() : u' ' + QString::number(n);
        const QString name = TextCharacters::leftBytes(base, kMaxNameBytes - int(suffix.size())) + suffix;
        const QString path = dir.absoluteFilePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

} // namespace TearFile
