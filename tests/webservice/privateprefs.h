#pragma once

#include <QFile>
#include <QTemporaryDir>

#include "shared/realeasyprefs.h"

// A preferences store of its own in a private configuration folder, for one test.
class PrivatePrefs
{
public:
    PrivatePrefs()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        REALEasyPrefs::ResetForTests();
        REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    }
    ~PrivatePrefs() { REALEasyPrefs::ResetForTests(); }
    PrivatePrefs(const PrivatePrefs &) = delete;
    PrivatePrefs &operator=(const PrivatePrefs &) = delete;

    bool isValid() const { return m_config.isValid(); }

private:
    QTemporaryDir m_config;
};
