#pragma once

// The webcam submission dialog. The web-service change builds it.
class SubmitCam final
{
public:
    // The single instance, made on first use.
    static SubmitCam &instance();
    // Not built yet: tells the user so.
    void ShowModal();
};
