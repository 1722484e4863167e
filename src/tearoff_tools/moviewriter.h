#pragma once

#include <memory>

#include <QList>
#include <QSize>
#include <QString>

class QImage;

// One QuickTime movie being recorded, frame by frame, with FFmpeg's libraries. It has no
// widget: a torn-off window owns one while it records and hands it over when it turns
// into the other kind.
//
// The file is written fragmented, a fragment per frame, and each frame is flushed to the
// file when it is appended, so a program that dies mid-recording leaves every frame it
// appended playable. finish() (also run by the destructor) writes the movie's end.
class MovieWriter final
{
public:
    enum class Codec {
        H264,       // libx264, no look-ahead so each frame is written at once
        MotionJpeg, // one JPEG per frame
    };

    struct Settings {
        int framesPerSecond = 10; // frames that make one second of movie: the time base is 1/this
        Codec codec = Codec::H264;
        int quality = 60; // 0 (smallest file) .. 100 (best picture)
    };

    // The codecs this FFmpeg can write into a .mov, in the order they are offered.
    static QList<Codec> availableCodecs();
    static QString codecName(Codec codec);

    MovieWriter();
    ~MovieWriter();
    MovieWriter(const MovieWriter &) = delete;
    MovieWriter &operator=(const MovieWriter &) = delete;

    // Creates (or replaces) the file and writes the movie's header for a track of the
    // given size (made even for H.264). False on failure, with error() saying why; no file
    // is left behind then.
    bool open(const QString &path, QSize size, const Settings &settings);
    bool isOpen() const;

    // Appends one frame, one tick of the time base long. A picture of another size is
    // scaled into the track, keeping its proportions, centred on black. False when the
    // frame could not be written (a full disk, say): the movie stays as it was before.
    bool append(const QImage &picture);
    // The frame a picture makes in a track of the size, as append() writes it.
    static QImage letterboxed(const QImage &picture, QSize track);

    // Writes the movie's end and closes the file. Safe to call twice; false when the end
    // could not be written (the frames appended stay readable).
    bool finish();

    QString fileName() const;
    QSize trackSize() const;
    int framesWritten() const;
    QString error() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    QString m_error;
};
