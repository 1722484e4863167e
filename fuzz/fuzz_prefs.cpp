// Any bytes as a preferences file: every typed read copes, the store writes, and the
// file it writes reads back into the same store (a second write gives the same bytes).

#include <cstdint>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzzfile.h"
#include "runtime/atomicfile.h"
#include "runtime/linereader.h"
#include "runtime/textcodec.h"
#include "shared/realeasyprefs.h"
#include "shared/utilidades.h"
#include "shared/wrapper.h"

namespace P = REALEasyPrefs;

namespace {

// kFile and kFolder go to every InitPrefFile call below, so the checks depend on prefFile() naming
// the same file after each reset.
const QString kFile = QStringLiteral("Oculora Prefs.");
const QString kFolder = QStringLiteral("Oculora");

// FakeList serves the list calls from paths. Even rows count as expanded, and the selected item is
// the second path, or an empty string when there are fewer than two because QStringList::value is
// used. Opening and selecting do nothing.
class FakeList final : public FolderTreeList
{
public:
    QStringList paths;
    int rowCount() const override { return int(paths.size()); }
    bool isRowExpanded(int row) const override { return row % 2 == 0; }
    QString rowPath(int row) const override { return paths[row]; }
    QString GetSelectedItem() const override { return paths.value(1); }
    void OpenFolderItem(const QString &) override {}
    void SelectFolderItem(const QString &) override {}
};

// A file that cannot be opened aborts the run, so a missing written file fails instead of
// comparing as empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    return file.readAll();
}

// What every typed read gives for a key.
QString readAll(const QString &key)
{
    // Each default differs from what an empty file gives, so a missing key still yields a full
    // string; callers discard it, since only the reads are under test.
    const QColor c = P::GetPrefColor(key, Qt::white);
    const QRect r = P::GetPrefBounds(key, QRect(1, 2, 3, 4));
    return P::GetPrefString(key, QStringLiteral("-")) + u'|' + QString::number(P::GetPrefNumber(key, 7)) + u'|'
        + (P::GetPrefBoolean(key, true) ? u't' : u'f') + u'|' + c.name() + u'|'
        + QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()) + u'|'
        + P::GetPrefFolderItem(key, QString());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzFile::ownConfigFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Resetting and initializing first locates the file. The raw bytes are written over it, and
    // the second reset and initialization make the store load those bytes as its contents.
    P::ResetForTests();
    P::InitPrefFile(kFile, kFolder);
    const QString path = P::prefFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    P::ResetForTests();
    P::InitPrefFile(kFile, kFolder);

    // Keys: the file's first few lines (names or values, either will do) and fixed ones.
    QStringList keys = {QStringLiteral("A"), QStringLiteral("camsList")};
    // Up to eight lines become keys in MacRoman, so keys that really occur in the file are read as
    // well as the two fixed ones.
    const QList<QByteArray> lines = Runtime::splitLines(bytes);
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 8); ++i)
        keys.append(Runtime::fromMacRoman(lines[i]));

    // The first byte gives widths from -3 to 20, so zero and negative widths are wrapped too; for
    // example, byte 2 gives -1, and the check then lets each line hold at most one character.
    const int width = size ? int(data[0] % 24) - 3 : 0;
    for (const QString &key : std::as_const(keys)) {
        readAll(key);
        const QString value = P::GetPrefString(key, QString());
        Utilidades::GMTParseDate(value);
        Utilidades::FormatURL(value);
        // Scaling by 1000.5 sends large and fractional sizes to FormatSize.
        Utilidades::FormatSize(double(P::GetPrefNumber(key, 0)) * 1000.5);
        const QString wrapped = Wrapper::wrapText(value, width);
        // Wrapped text separates lines with CR, so each piece is one output line.
        for (const QStringView line : QStringView(wrapped).split(u'\r')) {
            if (line.size() > std::max(width, 1))
                std::abort();
        }
    }

    // Changes a run makes: a list state, a value with line breaks, a deletion.
    FakeList list;
    // Up to five lines become folder paths; setting and then getting camsList round-trips the list
    // state through the store.
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 5); ++i)
        list.paths.append(Runtime::fromMacRoman(lines[i]));
    P::SetPrefFileList(QStringLiteral("camsList"), list);
    P::GetPrefFileList(QStringLiteral("camsList"), list);
    // keys always holds the two fixed keys, so the last key always gets a value containing CR LF.
    if (!keys.isEmpty())
        P::SetPrefString(keys.last(), keys.first() + QStringLiteral("\r\n") + keys.last());
    // A fourth key exists only when at least two file lines were read.
    if (keys.size() > 3)
        P::DeletePref(keys[3]);

    // Line breaks inside a value are written as blanks.
    QStringList before;
    // Each expected value goes through oneLine, with "-" for absent keys, because that is what a
    // reloaded store gives.
    for (const QString &key : std::as_const(keys))
        before.append(Runtime::oneLine(P::GetPrefString(key, QStringLiteral("-"))));
    if (!P::WritePrefsFile())
        std::abort();
    const QByteArray written = fileBytes(path);

    // Resetting and reinitializing makes the store read back the file it just wrote.
    P::ResetForTests();
    P::InitPrefFile(kFile, kFolder);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (P::GetPrefString(keys[i], QStringLiteral("-")) != before[i])
            std::abort();
    }
    // A second write must give identical bytes, so the first round trip already settles the file's
    // form.
    if (!P::WritePrefsFile() || fileBytes(path) != written)
        std::abort();
    return 0;
}
