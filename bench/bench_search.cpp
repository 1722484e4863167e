#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "app/app.h"
#include "app/fakeappparts.h"
#include "browser/cfilelist.h"
#include "shared/realeasyprefs.h"
#include "tools/searchwin.h"

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;
constexpr int kLinkFiles = kFolders * kFilesPerFolder;
// One name in fifty holds the text.
const QString kText = QStringLiteral("harbour");

// 50,000 link files in 500 folders of 50 countries, made once.
class SearchLibrary
{
public:
    static const SearchLibrary &instance()
    {
        static const SearchLibrary library;
        return library;
    }
    QString root() const { return m_dir.path() + u'/'; }

private:
    SearchLibrary()
    {
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = root() + QStringLiteral("Country %1/Region %2/").arg(f % 50).arg(f);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const bool match = (f * kFilesPerFolder + i) % 50 == 0;
                QFile file(folder + (match ? QStringLiteral("Harbour cam %1").arg(i) : QStringLiteral("Street cam %1").arg(i)));
                if (file.open(QIODevice::WriteOnly))
                    file.write("http://127.0.0.1/cam.jpg\n2\n");
            }
        }
    }
    QTemporaryDir m_dir;
};

// The windows above the shell, doing nothing.

// From Find to the result caption in a shown search window.
void BM_SearchWindowFind50000(benchmark::State &state)
{
    const SearchLibrary &library = SearchLibrary::instance();
    FakeAppParts parts;
    App app(parts);
    REALEasyPrefs::InitPrefFile(QStringLiteral("Oculora Prefs."), QStringLiteral("Oculora"));
    app.registerApplication();
    app.oculFolder = library.root();
    SearchWin *window = SearchWin::NewSearch();
    window->textField->setText(kText);
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(window, &SearchWin::searchFinished, &loop, &QEventLoop::quit);
        window->DoFind();
        loop.exec();
        state.PauseTiming();
        if (window->foundList->rowCount() != kLinkFiles / 50)
            state.SkipWithError("not every match was listed");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLinkFiles);
    delete window;
}
BENCHMARK(BM_SearchWindowFind50000)->Unit(benchmark::kMillisecond);

// The reference: find over the same tree, as a process.
void BM_FindInameReference50000(benchmark::State &state)
{
    const SearchLibrary &library = SearchLibrary::instance();
    for (auto _ : state) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {library.root(), QStringLiteral("-iname"), u'*' + kText + u'*'});
        if (!find.waitForFinished(30000) || find.exitCode() != 0)
            state.SkipWithError("find failed");
    }
    state.SetItemsProcessed(state.iterations() * kLinkFiles);
}
BENCHMARK(BM_FindInameReference50000)->Unit(benchmark::kMillisecond);

} // namespace
