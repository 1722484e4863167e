#pragma once

#include <QString>

// A credentials string is the user name, a colon and the password. The user name
// ends at the first colon; everything after it, colons included, is the password.
namespace Credentials {

QString user(const QString &credentials);
QString password(const QString &credentials);
// Both parts empty give an empty string, not a lone colon.
QString join(const QString &user, const QString &password);

} // namespace Credentials
