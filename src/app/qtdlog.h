#pragma once

#include <QDialog>

// Tells the user at start that movies cannot be recorded on this system, with a link
// to where FFmpeg with its x264 encoder can be had. Continue closes it.
class qtDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(qtDlog)

public:
    static constexpr const char *kDownloadAddress = "https://ffmpeg.org/download.html";

    explicit qtDlog(QWidget *parent = nullptr);

    // Shows the dialog modally and returns when it is closed.
    void ShowModal();

private:
    void PushButton1_Action();
};
