#pragma once

#include <QtGlobal>

// The bytes the process holds from malloc, counted by the test binary's own malloc (which
// hands every call on to the C library's): what a decode really takes at its most, told
// apart from what the system's memory happens to show.
namespace AllocationCount {

// Held now by every thread, as malloc counts them (its usable size of each block).
qint64 now();

// From the making on: the most held at once beyond what was held at the start.
class Watch
{
public:
    Watch();
    Q_DISABLE_COPY_MOVE(Watch)
    qint64 peak() const;

private:
    qint64 m_start;
};

} // namespace AllocationCount
