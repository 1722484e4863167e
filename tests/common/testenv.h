#pragma once

#include <QString>

namespace TestEnv {

// The private HOME that the test main made for this process.
QString home();

// A file of tests/fixtures.
QString fixture(const QString &name);

} // namespace TestEnv
