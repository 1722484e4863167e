#pragma once

#include <QCoreApplication>
#include <QString>

namespace Runtime {
class HTTPSocket;
class InternetHeaders;
}

// What went wrong with the download of a webcam's picture, decided here once for every
// window that fetches one: whose failure it is, the words the window says of it until the
// next picture, and whether fetching again may help. The windows only show it.
class DownloadFailure final
{
    Q_DECLARE_TR_FUNCTIONS(DownloadFailure)

public:
    enum class Party {
        Webcam,   // not reached, silent, or it answered with no picture: it may pass
        Proxy,    // the proxy itself failed; the webcam was never asked
        Address,  // the words given are no address that can be fetched
        Computer, // this computer: no room to store or to read the picture
    };

    Party party = Party::Webcam;
    // Said where the user looks: the reason, without the window's own address in front.
    QString text;
    // False where fetching the same address again would fail the same way.
    bool mayPass = true;

    // The socket's failure of the download of the address as the window was given it
    // (typed, or kept in a file), before it was made a request.
    static DownloadFailure ofSocket(const Runtime::HTTPSocket &socket, const QString &given);
    // An answer that completed, as far as the words need it.
    struct Answer {
        int status = 0;
        QString reason;      // the status line's reason phrase
        QString location;    // where a redirect points, as sent
        QString contentType; // what kind of body came
        QString proxy;       // the proxy that relayed it, as the words name it; empty: none
    };
    // The answer the socket completed with those headers.
    static Answer answerOf(const Runtime::HTTPSocket &socket, const Runtime::InternetHeaders &headers);
    // The answer from the address brought no picture: its status and reason phrase, and
    // where a redirect points (it is not followed), or the kind of body that came. One
    // whose body was a picture that cannot be read, with a status of success, says so.
    static DownloadFailure ofAnswer(const QString &address, const Answer &answer, bool unreadablePicture = false);
    // The watchdog gave the download of the address up: nothing came for its period.
    static DownloadFailure ofSilence(const Runtime::HTTPSocket &socket, const QString &address, int periodMs);
    // A body that was a picture but cannot be read (damaged, or more than a picture may be).
    static DownloadFailure unreadable();
    // A picture that would take more memory to read than this computer gives it.
    static DownloadFailure tooCostly();
    // The picture could not be written where downloads go, for the system's reason.
    static DownloadFailure notStored(const QString &reason);

    static QString notSendingText();
    static QString tooLargeText();
    static QString overCapText();
    static QString cannotStoreText(const QString &reason);

    // The host an address names, with its port when it gives one, as the words name it.
    static QString hostOf(const QString &address);
    // Text from outside (a reason phrase, a header) as the words may show it: one line of
    // printable characters, at most the length given.
    static QString shownText(const QString &text, int most);
};
