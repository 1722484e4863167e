#pragma once

// The webcam checker window. The checker change builds it.
class CheckCamsWin final
{
public:
    // The single instance, made on first use.
    static CheckCamsWin &instance();
    // Not built yet: tells the user so.
    void Show();
};
