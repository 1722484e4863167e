/*
 * Times reading a webcam link file into a CWebCam, and loading and writing a preferences store of
 * 50 string entries. PrefsFolder sets XDG_CONFIG_HOME to a temporary folder before the store is
 * first set up, fills and writes it, then resets the store and restores the variable when it goes.
 * Each benchmark keeps one PrefsFolder alive around its loop.
 */
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "runtime/atomicfile.h"
#include "shared/cwebcam.h"
#include "shared/realeasyprefs.h"

namespace {

void BM_ReadLinkFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Harbour Cam");
    (void)Runtime::writeFileAtomically(path, "http://cam.example/harbour/latest.jpg\n2\nUserID\nuser:secret\n"
                                       "The harbour at dawn, Caf\x8e on the left\nowner@example.org\n1234567\n\n");
    // The file is written once, before the loop, and a fresh CWebCam is made each round, so only
    // the reading is timed.
    for (auto _ : state) {
        CWebCam cam;
        benchmark::DoNotOptimize(cam.ReadFromLinkFile(path));
    }
}
BENCHMARK(BM_ReadLinkFile);

// The store in a private configuration folder, filled with 50 entries.
class PrefsFolder
{
public:
    PrefsFolder()
        : m_saved(qgetenv("XDG_CONFIG_HOME"))
        , m_wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        REALEasyPrefs::InitPrefFile("Oculora Prefs.", "Oculora");
        for (int i = 0; i < 50; ++i)
            REALEasyPrefs::SetPrefString(QStringLiteral("Setting %1").arg(i), QStringLiteral("value number %1").arg(i));
        REALEasyPrefs::WritePrefsFile();
    }
    ~PrefsFolder()
    {
        REALEasyPrefs::ResetForTests();
        // m_wasSet tells an unset variable from an empty one, so an unset one is unset again
        // rather than left empty.
        if (m_wasSet)
            qputenv("XDG_CONFIG_HOME", m_saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_wasSet;
};

void BM_ReadPrefs50(benchmark::State &state)
{
    PrefsFolder folder;
    for (auto _ : state) {
        // Each round sets the store up again and reads its last entry.
        REALEasyPrefs::InitPrefFile("Oculora Prefs.", "Oculora");
        benchmark::DoNotOptimize(REALEasyPrefs::GetPrefString("Setting 49", QString()));
    }
}
BENCHMARK(BM_ReadPrefs50);

void BM_WritePrefs50(benchmark::State &state)
{
    PrefsFolder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(REALEasyPrefs::WritePrefsFile());
}
BENCHMARK(BM_WritePrefs50);

} // namespace
