#pragma once

#include <QString>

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

// The address without the "name:password@" in front of its host, as it is shown, named
// and sent as a referer. Everything else stays as it was; an address without a scheme
// ("ann@cam.example.org/live.jpg") loses its login too.
QString withoutUserInfo(const QString &address);
// The "name:password" in front of the address's host, percent-decoded; empty when none.
QString userInfoOf(const QString &address);

} // namespace Credentials
