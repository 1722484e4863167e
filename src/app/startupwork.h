#pragma once

#include <functional>
#include <future>
#include <stop_token>
#include <thread>
#include <utility>

// Work a program's first showing waits for, done on a thread of its own: one step needs
// no application and begins at once; the other begins once the application is made,
// and is told when the program ends before it is over (ending), as it may then stop.
class StartupWork
{
public:
    using Step = std::function<void()>;
    using StepWithApplication = std::function<void(std::stop_token ending)>;

    StartupWork(Step before, StepWithApplication withApplication);
    ~StartupWork();
    StartupWork(const StartupWork &) = delete;
    StartupWork &operator=(const StartupWork &) = delete;

    void applicationMade();
    // Tells the step with the application that the program ends, and waits for the work.
    void finish();

private:
    std::promise<bool> m_applicationMade;
    bool m_told = false;
    std::jthread m_work; // last: ended before the promise goes
};

// The application with the work begun before it: however soon the program ends, the
// work that uses the application ends before the application does.
template<typename Application>
class StartedApplication
{
public:
    template<typename... Arguments>
    StartedApplication(StartupWork::Step before, StartupWork::StepWithApplication withApplication,
                       Arguments &&...arguments)
        : m_work(std::move(before), std::move(withApplication)),
          m_application(std::forward<Arguments>(arguments)...)
    {
        m_work.applicationMade();
    }
    ~StartedApplication() { m_work.finish(); }
    StartedApplication(const StartedApplication &) = delete;
    StartedApplication &operator=(const StartedApplication &) = delete;

    Application &application() { return m_application; }

private:
    StartupWork m_work; // first: begun before the application
    Application m_application;
};
