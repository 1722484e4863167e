#pragma once

#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

// Real modal loops in tests: the application's own event loop runs, open() is called
// from it and puts a modal up for real (its code then waits in the modal's nested loop),
// and whenUp() is called once up() says the modal is showing.
namespace ModalRun {

// The exit code of a run that had to be stopped: the program did not end by itself.
constexpr int kHung = 99;

// Runs QApplication::exec until something ends it; returns its exit code. A run that
// has not ended after a minute is stopped with kHung, so a hang fails the test.
inline int run(const std::function<void()> &open, const std::function<bool()> &up,
               const std::function<void()> &whenUp)
{
    // A closing dialog must not end the loop as the last window closed would.
    const bool quitOnLastWindow = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, QCoreApplication::instance(), open);
    bool done = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!done && up()) {
            done = true;
            watch.stop();
            whenUp();
        }
    });
    watch.start();
    // Code that runs after the stop may end the loop with an exit code of its own.
    bool hung = false;
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [&hung] {
        hung = true;
        QCoreApplication::exit(kHung);
    });
    hang.start(60000);
    const int code = QCoreApplication::exec();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLastWindow);
    return hung ? kHung : code;
}

// SIGTERM, delivered as the system would: the program hears it from its event loop.
inline void terminate()
{
    std::raise(SIGTERM);
}

inline bool modalUp()
{
    return QApplication::activeModalWidget() != nullptr;
}

// Whether the modal on top is of that class.
template <typename T>
bool modalIs()
{
    return qobject_cast<T *>(QApplication::activeModalWidget()) != nullptr;
}

// A kind of modal, for a table of cases: run puts it up for real and answers whether
// it came back cancelled; up tells whether it is showing.
struct Kind
{
    const char *name;
    std::function<bool()> runCancelled;
    std::function<bool()> up;
};

inline void PrintTo(const Kind &kind, std::ostream *out)
{
    *out << kind.name;
}

inline std::string kindName(const ::testing::TestParamInfo<Kind> &info)
{
    return info.param.name;
}

} // namespace ModalRun
