/*
 * Turns the server's pages into lines and entries, and builds the notice texts shown from them.
 * lines splits a page and strips CR, decode turns bytes into text as MacRoman, and rankedEntries
 * combines the two under the entry cap; page rebuilds bytes in a form that lines reads back
 * unchanged. newCamsNotice and CorrectNotifyString compose and shorten the new-cams notice, and
 * versionText formats a release number. Nothing is shared between calls.
 */
#include "webservice/serverlists.h"

#include "runtime/textcodec.h"
#include "shared/webcamlistrecord.h"

namespace ServerLists {

QList<QByteArray> lines(const QByteArray &page)
{
    // Without this, split would turn an empty page into one empty line.
    if (page.isEmpty())
        return {};
    QList<QByteArray> result = page.split('\n');
    // An LF ends a line: the one after the last line starts none.
    if (page.endsWith('\n'))
        result.removeLast();
    // CR goes from anywhere in a line, so "a\r\nb\n" gives "a" and "b".
    for (QByteArray &line : result)
        line.replace('\r', QByteArray());
    return result;
}

QByteArray page(const QList<QByteArray> &lines)
{
    QByteArray result;
    // Every line gets its LF, the last one included, so page({"a","b"}) is "a\nb\n" and lines()
    // returns the same two lines.
    for (const QByteArray &line : lines)
        result += line + '\n';
    return result;
}

QString decode(const QByteArray &bytes)
{
    return Runtime::fromMacRoman(bytes);
}

QStringList decode(const QList<QByteArray> &lines)
{
    QStringList result;
    result.reserve(lines.size());
    for (const QByteArray &line : lines)
        result.append(decode(line));
    return result;
}

std::optional<QStringList> rankedEntries(const QByteArray &page)
{
    QStringList entries;
    for (const QByteArray &line : lines(page)) {
        if (line.isEmpty())
            break;
        // The test comes before the append, so exactly kMaxEntries entries pass; one more
        // non-empty line before the first empty one refuses the page.
        if (entries.size() == kMaxEntries)
            return std::nullopt;
        entries.append(decode(line));
    }
    return entries;
}

HelpLink helpLink(const QString &line)
{
    const QStringList parts = line.split(u'>');
    // Only the first two '>'-separated parts count; a line with no '>' gives an empty address.
    return {parts.value(0), parts.value(1)};
}

NewCamsNotice newCamsNotice(const QStringList &entries, const std::optional<QStringList> &previous)
{
    NewCamsNotice notice;
    notice.text = QStringLiteral("The following new cams are available under the NewCams menu:\r");
    for (const QString &entry : entries) {
        // With no previous list, every entry is counted.
        if (previous && previous->contains(entry, Qt::CaseInsensitive))
            continue;
        ++notice.count;
        notice.text += QStringLiteral("\r- ") + WebCamListRecord::nameOf(entry);
    }
    return notice;
}

void CorrectNotifyString(QString &text)
{
    // Each pass drops everything from the last '-' on and appends the 8-character "\r...etc.",
    // repeating until fewer than 256 characters remain.
    while (text.size() >= 256) {
        const qsizetype dash = text.lastIndexOf(u'-');
        // Only a header longer than the limit has no entry left to drop.
        if (dash < 0) {
            text.truncate(255);
            // Never half of a character that takes two units.
            if (text.back().isHighSurrogate())
                text.chop(1);
            return;
        }
        text.truncate(dash);
        text += QStringLiteral("\r...etc.");
    }
}

QString versionText(qint32 version)
{
    // Widening before qAbs keeps the lowest qint32 from overflowing; 5 gives "5" and then "5..",
    // because the missing digits join as empty parts.
    const QString digits = QString::number(qAbs(qint64(version))).left(3);
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts.append(i < digits.size() ? QString(digits.at(i)) : QString());
    return parts.join(u'.');
}

} // namespace ServerLists
