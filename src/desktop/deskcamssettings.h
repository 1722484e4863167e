#pragma once

// The desktop-webcams settings window. The desktop webcams change builds it.
class DeskCamsSettings final
{
public:
    // The single instance, made on first use.
    static DeskCamsSettings &instance();
    // Not built yet: tells the user so.
    void ShowModal();
};
