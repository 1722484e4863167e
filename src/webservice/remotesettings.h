#pragma once

#include <QByteArray>
#include <QString>

// The remote settings file of the maker's server: nine lines, split at LF with
// every CR removed, spaces kept. Line 1 is the newest release number, 2 the
// submission mailbox, 4 its mail server, 5 the new-cams list (line 3 is an older
// form of it and is not used), 6 the help-links list, 9 the top-cams list; 7, 8 and
// lines after 9 are not used. A line the file does not reach is empty.
//
// A value that cannot be what its line says reads as empty: a mail server that is
// no bare host name, a mailbox with control characters or "<>", a list address
// that is not http or https.
struct RemoteSettings {
    qint32 version = 0; // saturated at the ends of the 32-bit range
    QString submitmail;
    QString submitserver;
    QString newcamsURL;
    QString helpMenuURL;
    QString topCamsURL;

    static RemoteSettings parse(const QByteArray &page);

    static bool isBareHostName(const QString &text);
    static bool isMailAddress(const QString &text);
    static bool isListAddress(const QString &text);
};
