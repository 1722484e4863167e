/*
 * Finds the test's home in HOME, and a fixture under the folder fixed at build time, else the
 * environment's.
 */
#include "common/testenv.h"

#include <QDir>

namespace TestEnv {

QString home()
{
    return qEnvironmentVariable("HOME");
}

QString fixture(const QString &name)
{
#ifdef OCULORA_FIXTURES_DIR
    return QDir(QStringLiteral(OCULORA_FIXTURES_DIR)).filePath(name);
#else
    return QDir(qEnvironmentVariable("OCULORA_FIXTURES_DIR")).filePath(name);
#endif
}

} // namespace TestEnv
