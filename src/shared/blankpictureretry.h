#pragma once

// How a holder answers blank pictures: fetched again at once a few times, then
// left to the next refresh, so a camera that only sends white frames does not
// get a stream of requests.
class BlankPictureRetry final
{
public:
    static constexpr int kImmediateRetries = 2;

    // A picture failed the blank test: true when it may be fetched again at once,
    // false when the holder should wait for its next refresh.
    bool retryNow();
    // A picture passed, or a refresh (not a retry) started the fetch.
    void reset() { m_retries = 0; }

private:
    int m_retries = 0;
};
