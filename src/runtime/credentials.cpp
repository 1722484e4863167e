#include "runtime/credentials.h"

namespace Credentials {

QString user(const QString &credentials)
{
    const qsizetype colon = credentials.indexOf(u':');
    return colon < 0 ? credentials : credentials.left(colon);
}

QString password(const QString &credentials)
{
    const qsizetype colon = credentials.indexOf(u':');
    return colon < 0 ? QString() : credentials.mid(colon + 1);
}

QString join(const QString &user, const QString &password)
{
    if (user.isEmpty() && password.isEmpty())
        return {};
    return user + u':' + password;
}

} // namespace Credentials
