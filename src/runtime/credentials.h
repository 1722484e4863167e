#pragma once

#include <utility>

#include <QString>
#include <QUrl>

namespace Runtime {
struct HTTPCredentials;
}

// A credentials string is the user name, a colon and the password. The user name
// ends at the first colon; everything after it, colons included, is the password.
//
// An address may carry a login of its own in front of its host ("name:password@").
// That login is for the host alone: wherever an address is shown, written into a
// name or sent anywhere but in "Authorization", it goes without it.
namespace Credentials {

QString user(const QString &credentials);
QString password(const QString &credentials);
// Both parts empty give an empty string, not a lone colon.
QString join(const QString &user, const QString &password);
// Why the user name cannot be kept, or empty when it can: a name holding a colon would
// come back cut at it, its rest taken for the password, and Basic authentication cannot
// send it either. Every field that takes a user name refuses it with these words.
QString userNameProblem(const QString &user);
// Answers a server's request for a login with the credentials string: every window that
// sends a stored or typed login sends it through here.
void answer(const QString &credentials, Runtime::HTTPCredentials *login);

// Where the host part of the address, its login included, begins and ends: after
// "scheme://" (or a bare "//"; at the start of an address without a scheme), up to the
// first "/", "?" or "#". Blanks typed in front of the address are not part of it. A mail
// address has none: what stands before its "@" is the mailbox.
std::pair<qsizetype, qsizetype> authorityOf(const QString &address);
// The address without the "name:password@" in front of its host, as it is shown, named,
// logged, handed to other programs and sent as a referer: the one place the program
// takes a login out of an address. Everything else stays as it was; an address without
// a scheme ("ann@cam.example.org/live.jpg") loses its login too, and a mail address
// ("mailto:ann@example.org") has no login to lose.
QString withoutUserInfo(const QString &address);
QUrl withoutUserInfo(const QUrl &address);
// The "name:password" in front of the address's host, percent-decoded; empty when none.
QString userInfoOf(const QString &address);
// The name of that login, percent-decoded: what stands before its first colon.
QString userNameOf(const QString &address);
// The address with every "@" of its login written as "%40": a password typed with an "@"
// in it ("bob:p@ss@host") logs in as typed, the host being what follows the last "@".
// A name or password with a "%" that begins no escape keeps every "%" of it as typed.
QString withLoginEncoded(const QString &address);
// The address with the credentials string written in front of its host as its login,
// name and password percent-encoded, in place of a login it had: for a file that keeps
// an address alone, the socket answering the host with it. The address as it is when
// the credentials are empty.
QString withLogin(const QString &address, const QString &credentials);
// The text with the address's "name:password@", as the address writes it, taken out:
// a name that an older run made from the address, login and all.
QString withoutLoginOf(const QString &text, const QString &address);

} // namespace Credentials
