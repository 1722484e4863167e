#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The text of the maker's server as the web-service link reads it: lists, the
// new-entry notice and version numbers. No widget; the default window Oculs applies
// the results to menus, preferences and caches.
namespace ServerLists {

// This build's release number: its three digits are the version, 2.0.0. A server
// that announces a larger one gets the update notice.
inline constexpr qint32 kBuiltInVersion = 200;

// Lists and settings are at most this long (bytes), lists at most this many entries.
inline constexpr qint64 kMaxPageBytes = 1024 * 1024;
inline constexpr int kMaxEntries = 1000;

// The lines of a page, each ended by LF (the last one may lack it), every CR removed.
// A final LF ends the last line and starts no other, in every list; an empty line
// stands only where two LFs meet. A page whose lines end in CR alone is one line.
QList<QByteArray> lines(const QByteArray &page);
// Decoded as the lists and their caches are, MacRoman.
QString decode(const QByteArray &bytes);
QStringList decode(const QList<QByteArray> &lines);

// The entries of a top-cams or help-links page: the lines before the first empty
// one. None when there are more than kMaxEntries: such a page is refused.
std::optional<QStringList> rankedEntries(const QByteArray &page);

// One help link: "menu text>address>ignored".
struct HelpLink {
    QString text;
    QString address;
};
HelpLink helpLink(const QString &line);

// What a new new-cams list tells the user: the entries that no line of the
// previous list equals (letter case ignored, order not looked at, a repeated entry
// counted each time); with no previous list every entry is new.
struct NewCamsNotice {
    int count = 0;
    QString text; // lines separated by CR
    bool wanted() const { return count > 0; }
};
NewCamsNotice newCamsNotice(const QStringList &entries, const std::optional<QStringList> &previous);

// Shortens a notice to at most 255 characters: whole "- name" lines drop off the
// end, replaced by "...etc.".
void CorrectNotifyString(QString &text);

// A release number as the notice shows it: its first three digits joined by
// dots (215 gives "2.1.5", 1203 "1.2.0").
QString versionText(qint32 version);

} // namespace ServerLists
