#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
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

// The reference: what find -iname does, in this warm process: a recursive readdir walk
// of the same tree, each name matched case-insensitively, the paths of the matches
// collected. Like ours it gives them in folder order (names sorted without regard to
// case, then exactly), so it sorts, as ours does, only what it keeps: the matches and
// the folders it enters.
struct Pattern
{
    std::string text; // ASCII
    std::string glob; // "*text*"
};

// The name holds the text, without regard to case: an ASCII name, nearly every one,
// with the C library's ASCII case-insensitive search, as ours folds ASCII byte by byte;
// any other with fnmatch's multibyte folding under the locale the application set.
bool nameMatches(const char *name, const Pattern &pattern)
{
    for (const char *c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return fnmatch(pattern.glob.c_str(), name, FNM_CASEFOLD) == 0;
    }
    return strcasestr(name, pattern.text.c_str()) != nullptr;
}

void walkMatching(const std::string &folder, const Pattern &pattern, std::vector<std::string> &found)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    struct Kept
    {
        std::string name;
        bool matches;
        bool isFolder;
    };
    std::vector<Kept> kept;
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const bool matches = nameMatches(entry->d_name, pattern);
        if (!matches && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = lstat((folder + '/' + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (matches || isFolder)
            kept.push_back({entry->d_name, matches, isFolder});
    }
    closedir(dir);
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        const int folded = strcasecmp(a.name.c_str(), b.name.c_str());
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    for (const Kept &item : kept) {
        const std::string path = folder + '/' + item.name;
        if (item.matches)
            found.push_back(path);
        if (item.isFolder)
            walkMatching(path, pattern, found);
    }
}

void BM_ReaddirInameReference50000(benchmark::State &state)
{
    const SearchLibrary &library = SearchLibrary::instance();
    std::string root = QFile::encodeName(library.root()).toStdString();
    root.pop_back(); // the trailing slash
    const Pattern pattern{kText.toStdString(), QString(u'*' + kText + u'*').toStdString()};
    for (auto _ : state) {
        std::vector<std::string> found;
        walkMatching(root, pattern, found);
        if (found.size() != size_t(kLinkFiles / 50))
            state.SkipWithError("not every match was found");
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * kLinkFiles);
}
BENCHMARK(BM_ReaddirInameReference50000)->Unit(benchmark::kMillisecond);

} // namespace
