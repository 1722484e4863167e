#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "app/startupwork.h"

namespace {

// A stand-in for the application that says when it goes.
struct Going
{
    std::mutex mutex;
    std::condition_variable_any changed;
    bool gone = false;
};

class StandInApplication
{
public:
    explicit StandInApplication(Going &going) : m_going(going) {}
    ~StandInApplication()
    {
        {
            const std::lock_guard lock(m_going.mutex);
            m_going.gone = true;
        }
        m_going.changed.notify_all();
    }

private:
    Going &m_going;
};

// The program ends while the work with the application is still under way: the work is
// told, and the application goes only once the work is over.
TEST(StartedApplication, TheWorkEndsBeforeTheApplicationGoes)
{
    Going going;
    std::promise<void> begun;
    bool before = false;
    int applicationThere = -1;
    {
        StartedApplication<StandInApplication> started(
            [&before] { before = true; },
            [&](std::stop_token ending) {
                begun.set_value();
                std::unique_lock lock(going.mutex);
                // Until the program ends, or the application has gone.
                going.changed.wait(lock, ending, [&going] { return going.gone; });
                applicationThere = going.gone ? 0 : 1;
            },
            going);
        begun.get_future().wait();
    }
    EXPECT_TRUE(before);
    EXPECT_EQ(applicationThere, 1);
}

// A program that ends before its application is made leaves out the work that needs it.
TEST(StartedApplication, NoApplicationNoWorkWithIt)
{
    bool before = false;
    bool withApplication = false;
    {
        StartupWork work([&before] { before = true; }, [&withApplication](std::stop_token) { withApplication = true; });
    }
    EXPECT_TRUE(before);
    EXPECT_FALSE(withApplication);
}

} // namespace
