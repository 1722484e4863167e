#pragma once

// The window-state editor. The window-state change builds it.
class editStates final
{
public:
    // The single instance, made on first use.
    static editStates &instance();
    // Not built yet: tells the user so.
    void Show();
};
