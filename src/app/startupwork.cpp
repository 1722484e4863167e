/*
 * Runs start-up work on its own thread: the first step at once, the second only when the
 * application was made and no stop was asked.
 */
#include "app/startupwork.h"

StartupWork::StartupWork(Step before, StepWithApplication withApplication)
    : m_work([made = m_applicationMade.get_future(), before = std::move(before),
              withApplication = std::move(withApplication)](std::stop_token ending) mutable {
          before();
          if (made.get() && !ending.stop_requested())
              withApplication(ending);
      })
{
}

StartupWork::~StartupWork()
{
    // Sets the promise when nothing did, so the thread's wait on it ends before m_work is joined.
    if (!m_told)
        m_applicationMade.set_value(false);
}

void StartupWork::applicationMade()
{
    m_applicationMade.set_value(true);
    m_told = true;
}

void StartupWork::finish()
{
    if (!m_told) {
        m_applicationMade.set_value(false);
        m_told = true;
    }
    m_work.request_stop();
    if (m_work.joinable())
        m_work.join();
}
