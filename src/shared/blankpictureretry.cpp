/*
 * Counts immediate refetches of blank pictures and refuses once kImmediateRetries are used.
 */
#include "shared/blankpictureretry.h"

bool BlankPictureRetry::retryNow()
{
    if (m_retries >= kImmediateRetries)
        return false;
    ++m_retries;
    return true;
}
