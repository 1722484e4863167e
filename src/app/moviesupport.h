#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QString>

#include "runtime/childprocess.h"

// Whether this system can record webcams into movies.
namespace MovieSupport {

// FFmpeg knows the QuickTime container and has the libx264 encoder. Opens FFmpeg's
// libraries (some hundred, about 20 MB) when they are not open yet.
bool canWriteMovies();

// The same answer, remembered: a yes is kept in the cache folder with the identity
// (path, size, time) of FFmpeg's libraries, and given again without opening them for
// as long as those files stay the same. The install's own yes serves as well.
bool canWriteMoviesRemembered();

// What the remembered yes is kept with: a line of path, size and modification time for
// each of FFmpeg's libraries; empty when one is not where the build found it.
QByteArray librariesIdentity();

// The file that keeps the remembered yes, in the user's cache folder.
QString rememberedFile();

// The yes an install keeps for all its users, made when it was built or installed:
// "movie support" beside the check program, with the same identity as the user's.
QString installsAnswerFile(const QString &program);

// The program that asks FFmpeg in a process of its own: oculora-moviecheck, beside the
// plug-in; empty where the program's own folder cannot be found.
QString checkProgram();

// The start-up check, begun as the program starts and answered by the launch. A
// remembered yes, the user's or the one kept beside the program, answers at once. Otherwise the check program asks FFmpeg meanwhile,
// and this process never maps FFmpeg's libraries for the question; its yes is
// remembered as canWriteMoviesRemembered() remembers one. Where the check program
// cannot be started, does not end within bound or ends with neither answer, the
// question is asked here instead; one killed by a signal could not load FFmpeg: no. A
// check that outlives its bound is killed, and its end waited for a second at most: the
// kernel ends a killed child at once, and one a filter kept alive is left to end on its
// own rather than hold the start. A program given by no absolute path (none, where the program's own
// folder cannot be found) is never run: that is said on standard error.
class StartupCheck final
{
public:
    explicit StartupCheck(const QString &program = checkProgram(),
                          std::chrono::milliseconds bound = std::chrono::seconds(20));
    StartupCheck(const StartupCheck &) = delete;
    StartupCheck &operator=(const StartupCheck &) = delete;

    // Waits for the check program when it still runs.
    bool answer();

private:
    std::optional<bool> m_answer;
    Runtime::ChildProcess m_check;
    std::chrono::milliseconds m_bound;
};

} // namespace MovieSupport
