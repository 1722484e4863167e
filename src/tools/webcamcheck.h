#pragma once

#include <chrono>
#include <functional>

#include <QDateTime>
#include <QString>

// The test of one webcam by the checker, with no widget: a GET of its picture address
// into a temporary file, the file opened as a picture and, with an age limit, a HEAD
// request for "Last-Modified". The link file's login answers the host's 401 as it does
// in the browser, and the requests go through the proxy of the preferences as every
// download does; the link file's referer is not used. A webcam that asks for a login
// it is not given is said to, not taken for a dead one. A proxy that fails itself (it
// cannot be reached, wants its own login, breaks the protocol) is the proxy's failure,
// never the webcam's; what a working proxy relays (it cannot reach the webcam, the webcam
// is silent) is the webcam's, with the verdict it has when checked directly. Blocking: it
// runs on the checker's worker thread.
namespace WebCamCheck {

using namespace std::chrono_literals;

struct Timeouts
{
    // Without any data for this long the GET gives up.
    std::chrono::milliseconds getSilence = 10s;
    // However steadily data arrives, the GET gives up after this long: a body that
    // streams for ever would otherwise hold the check and fill the disk.
    std::chrono::milliseconds getLimit = 30s;
    std::chrono::milliseconds headSilence = 2s;
    // The clock those are measured on (Runtime::HTTPSocket::setWaitClock); empty for the
    // machine's.
    std::function<qint64()> clock;
};

// The reasons shown in the failed list.
QString unavailable();
QString noPicture();
QString folderIsEmpty();
QString needsLogin();
// For a link file whose address is none that can be fetched: never will it be.
QString noWebAddress();
// The reason for a link file that cannot be read: over the size a link file may have,
// or not readable (by this user).
QString unreadableLinkFile(const QString &path);

// The age limit in seconds of a row of the age menu; 0 for no age test.
double ageLimitOfRow(int row);

// The address to request: one without a scheme is taken as http; empty for any
// scheme other than http and https, and for what names no server (nothing, blanks,
// bytes of no address), which are never requested.
QString requestAddress(const QString &wcURL);

// "Outdated " and the age text, or empty when a "Last-Modified" value does not make
// the webcam fail: a date that does not read counts as no date; ages are counted in
// UTC; an age equal to the limit passes.
QString outdatedReason(const QString &lastModified, const QDateTime &now, double limitSeconds);

struct Result
{
    // Why the webcam fails; empty when it passes, or when it could not be checked
    // because the proxy failed.
    QString reason;
    // What the proxy did, naming the proxy, when the proxy failed; the webcam is then
    // neither passed nor failed.
    QString proxyFailure;
};

// The test of the webcam. tempFolder receives the short-lived download, removed before
// this returns; when empty, a private temporary folder is used. credentials: the link
// file's "name:password", sent only in "Authorization" to the host that asks for a
// login; without one, a login written into the address is.
Result test(const QString &wcURL, double limitSeconds, const QDateTime &now, const QString &tempFolder,
             const Timeouts &timeouts = {}, const QString &credentials = {});

} // namespace WebCamCheck
