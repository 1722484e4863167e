#pragma once

#include <memory>

#include <QDialog>
#include <QFont>
#include <QString>

#include "tearoff_tools/moviewriter.h"

class CPictureButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;

// "Movie Settings": the movie file, the time scale (pictures per movie second) and the
// compression of a recording that a torn-off window starts. A new dialog is made for each
// start and used once through SetMovSettings.
//
// The movie's header is written at Start, since the time scale may still change after the
// file is chosen. A file that did not exist is made when chosen and deleted again on Cancel
// or when another is chosen; a file chosen for replacing is left untouched until Start.
class movSettingsDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(movSettingsDlog)

public:
    // compact: the older systems' movable dialog (same controls, application-modal);
    // otherwise a sheet on parent.
    explicit movSettingsDlog(QWidget *parent = nullptr, bool compact = false);
    ~movSettingsDlog() override;

    // Runs the dialog. After Start: the recording, opened for a width × height track with
    // no frame yet. After Cancel: null, and no file the dialog made is left on disk.
    std::unique_ptr<MovieWriter> SetMovSettings(const QString &name, int width, int height);

    // The proposed file name: name made safe as one file name, ".mov" added when it has no
    // extension.
    static QString proposedFileName(const QString &name);

    void startBut_Action();
    void cancelBut_Action();
    void FileBut_Action();
    void compressBut_Action();
    void lapseSlider_ValueChanged(int value);
    bool fasterBut_MouseUp();
    bool slowerBut_MouseUp();

    bool okPressed = false;
    QString currMovFile;
    int movWidth = 0;
    int movHeight = 0;
    QString movName;

    MovieWriter::Settings settings() const { return m_settings; }
    void setCompression(MovieWriter::Codec codec, int quality);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dropFile();
    void showFileState();

    MovieWriter::Settings m_settings;
    std::unique_ptr<MovieWriter> m_movie;
    bool m_madeFile = false; // currMovFile did not exist before this dialog chose it
    bool m_ending = false;

    QLabel *m_lapseField;
    QSlider *m_lapseSlider;
    CPictureButton *m_fasterBut;
    CPictureButton *m_slowerBut;
    QPushButton *m_fileBut;
    QPlainTextEdit *m_filePath;
    QFont m_pathFont;
    QPushButton *m_compressBut;
    QPushButton *m_cancelBut;
    QPushButton *m_startBut;
};

// The small dialog that stands for the system's compression settings: the codecs this
// FFmpeg can write, and a quality.
class CompressionDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompressionDlog)

public:
    CompressionDlog(const MovieWriter::Settings &settings, QWidget *parent = nullptr);
    MovieWriter::Codec codec() const;
    int quality() const;

private:
    class QComboBox *m_codec;
    QSlider *m_quality;
};
