/*
 * Tests of MovieWriter, which opens a movie file with a track size and options, takes QImage
 * frames through append, and closes it with finish or its destructor. Each movie is read back
 * through libavformat by readMovie, whose MovieFacts give the stream count, packet count, picture
 * size, codec name and duration to check against what was appended. Codec tests run once per codec
 * and are skipped when this FFmpeg lacks the encoder. Forked children abort, are killed, or hit a
 * file size limit mid-recording, and the parent then checks that the frames already appended can
 * still be read.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "tearoff_tools/moviewriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// What readMovie learned; the defaults (opened false, zero counts, empty size) are what a file
// that cannot be opened or probed reports.
struct MovieFacts {
    bool opened = false;
    int streams = 0;
    int packets = 0;
    QSize size;
    double seconds = 0; // last packet's end, in seconds
    QString codec;
};

// Reads a movie back through libavformat, as a player would.
MovieFacts readMovie(const QString &path)
{
    MovieFacts facts;
    AVFormatContext *format = nullptr;
    // A missing or unreadable file returns the defaults without touching the context.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        facts.opened = true;
        facts.streams = int(format->nb_streams);
        // Only the first stream is examined; every test writes a single video track.
        if (format->nb_streams > 0) {
            const AVStream *stream = format->streams[0];
            facts.size = QSize(stream->codecpar->width, stream->codecpar->height);
            facts.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
            AVPacket *packet = av_packet_alloc();
            int64_t end = 0;
            while (av_read_frame(format, packet) >= 0) {
                ++facts.packets;
                // A packet's end is its pts plus its duration, counted as at least one tick, so a
                // zero-duration packet still moves the end. For example, pts 9 with duration 1
                // ends at 10.
                end = std::max(end, packet->pts + std::max<int64_t>(packet->duration, 1));
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            // The stream's own duration is used when the container records one; otherwise the end
            // of the last packet is used, in the stream's time base.
            facts.seconds = stream->duration > 0 ? double(stream->duration) * av_q2d(stream->time_base)
                                                 : double(end) * av_q2d(stream->time_base);
        }
    }
    // This runs for both a probed file and one whose stream info failed, so the opened context is
    // always released.
    avformat_close_input(&format);
    return facts;
}

// A solid picture in RGB32, the format a decoded JPEG has.
QImage picture(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// One codec to test; readBackName is the name avcodec_get_name reports for the stream when it is
// read back.
struct CodecCase {
    const char *name;
    MovieWriter::Codec codec;
    const char *readBackName;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const CodecCase &row, std::ostream *out) { *out << row.name; }

class MovieWriterCodecs : public ::testing::TestWithParam<CodecCase>
{
protected:
    void SetUp() override
    {
        // A codec this FFmpeg cannot encode is skipped rather than failed.
        if (!MovieWriter::availableCodecs().contains(GetParam().codec))
            GTEST_SKIP() << "encoder not in this FFmpeg";
        ASSERT_TRUE(m_dir.isValid());
    }
    QTemporaryDir m_dir;
};

// Frames appended at v per second read back with their count, size and duration.
TEST_P(MovieWriterCodecs, FramesReadBackWithCountSizeAndDuration)
{
    const QString path = m_dir.filePath(QStringLiteral("cam.mov"));
    {
        MovieWriter writer;
        // The first option is frames per second, so 10 frames at 5 per second should last 2
        // seconds.
        ASSERT_TRUE(writer.open(path, QSize(320, 240), {5, GetParam().codec, 60})) << writer.error().toStdString();
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(writer.append(picture(QSize(320, 240), qRgb(20 * i, 100, 200))));
        EXPECT_EQ(writer.framesWritten(), 10);
        // finish is called inside the scope, before the writer is destroyed and before the file is
        // read.
        EXPECT_TRUE(writer.finish());
    }
    const MovieFacts facts = readMovie(path);
    ASSERT_TRUE(facts.opened);
    EXPECT_EQ(facts.streams, 1);
    EXPECT_EQ(facts.packets, 10);
    EXPECT_EQ(facts.size, QSize(320, 240));
    EXPECT_EQ(facts.codec, QLatin1String(GetParam().readBackName));
    // 10 frames ÷ 5 per second = 2.0 s, within a hundredth.
    EXPECT_NEAR(facts.seconds, 2.0, 0.01);
}

// Pictures of another size go into the track's size, and an odd size is made even for H.264.
TEST_P(MovieWriterCodecs, OtherSizesAreScaledIntoTheTrack)
{
    const QString path = m_dir.filePath(QStringLiteral("sizes.mov"));
    MovieWriter writer;
    // Odd sides, 161 × 121.
    ASSERT_TRUE(writer.open(path, QSize(161, 121), {10, GetParam().codec, 50}));
    const QSize track = writer.trackSize();
    if (GetParam().codec == MovieWriter::Codec::H264) {
        // H.264 rounds each odd side up by one, 161 → 162 and 121 → 122; the size of the other
        // codec's track is only compared with what the file reports.
        EXPECT_EQ(track, QSize(162, 122));
    }
    EXPECT_TRUE(writer.append(picture(QSize(161, 121), qRgb(255, 0, 0))));
    // One picture much wider and one much taller than the track, both of which must still be
    // appended.
    EXPECT_TRUE(writer.append(picture(QSize(640, 100), qRgb(0, 255, 0))));
    EXPECT_TRUE(writer.append(picture(QSize(20, 300), qRgb(0, 0, 255))));
    ASSERT_TRUE(writer.finish());
    const MovieFacts facts = readMovie(path);
    EXPECT_EQ(facts.packets, 3);
    // Every frame is stored at the track size, whatever size it came in.
    EXPECT_EQ(facts.size, track);
}

// A picture of another size is letterboxed whole into the track, keeping its
// proportions, on black; a thin one keeps a pixel of its short side.
TEST(MovieWriter, PicturesOfOtherSizesAreLetterboxedWhole)
{
    const QRgb colour = qRgb(200, 30, 30);
    const struct
    {
        const char *name;
        QSize picture;
        QRect shown; // in a track of 160 x 120
    } rows[] = {
        {"wide", {640, 100}, {0, 47, 160, 25}},
        {"thinWide", {2000, 1}, {0, 59, 160, 1}},
        {"thinTall", {1, 2000}, {79, 0, 1, 120}},
    };
    // Traced for a 160 × 120 track: 640 × 100 scales by 0.25 to 160 × 25, top (120 − 25) / 2 = 47.
    // For 2000 × 1 the short side would round to 0 but keeps 1 pixel, top 59. For 1 × 2000 it
    // keeps 1 column, left 79.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QImage frame = MovieWriter::letterboxed(picture(row.picture, colour), QSize(160, 120));
        ASSERT_EQ(frame.size(), QSize(160, 120));
        const QRect r = row.shown;
        // Corners and centre of the shown rectangle carry the picture's colour; the alpha byte is
        // masked off.
        for (const QPoint at : {r.topLeft(), r.bottomRight(), r.center()})
            EXPECT_EQ(frame.pixel(at) & 0xFFFFFF, colour & 0xFFFFFF) << at.x() << "," << at.y();
        // The pixel just past each edge must be black. Positions outside the frame are skipped, so
        // a picture that fills the width is only checked above and below.
        for (const QPoint at : {QPoint(r.left() - 1, r.center().y()), QPoint(r.center().x(), r.top() - 1),
                                QPoint(r.right() + 1, r.center().y()), QPoint(r.center().x(), r.bottom() + 1)}) {
            if (frame.rect().contains(at)) {
                EXPECT_EQ(frame.pixel(at) & 0xFFFFFF, 0u) << at.x() << "," << at.y();
            }
        }
    }
}

// A decoded JPEG is RGB32 and goes to the converter as it is: the movie is the same, byte
// for byte, as from the same pictures in ARGB32, even with stray bytes where RGB32 keeps
// its unused alpha.
TEST_P(MovieWriterCodecs, Rgb32PicturesMakeTheSameMovieAsArgb32)
{
    // Three RGB32 frames with a pattern that differs by position and frame, so that any conversion
    // difference would show in the encoded bytes.
    QList<QImage> rgb32;
    for (int i = 0; i < 3; ++i) {
        QImage frame(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < frame.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                line[x] = qRgb((x * 3 + i * 40) & 0xFF, (y * 5) & 0xFF, (x ^ y) & 0xFF);
        }
        rgb32.append(frame);
    }
    // A copy of the middle frame with the unused alpha byte cleared on every third pixel. The
    // colour channels stay the same, so only the byte that RGB32 ignores differs.
    QImage stray = rgb32[1].copy();
    for (int y = 0; y < stray.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(stray.scanLine(y));
        for (int x = 0; x < stray.width(); x += 3)
            line[x] &= 0x00FFFFFF;
    }
    // Records the pictures into a new file and returns its bytes, or empty if it cannot be read.
    // Byte equality with the ARGB32 movie requires the writer's output to depend only on the
    // pixels.
    const auto record = [&](const QString &name, const QList<QImage> &pictures) {
        const QString path = m_dir.filePath(name);
        MovieWriter writer;
        EXPECT_TRUE(writer.open(path, QSize(160, 120), {10, GetParam().codec, 60}));
        for (const QImage &picture : pictures)
            EXPECT_TRUE(writer.append(picture));
        EXPECT_TRUE(writer.finish());
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QList<QImage> argb32;
    for (const QImage &frame : rgb32)
        argb32.append(frame.convertToFormat(QImage::Format_ARGB32));
    // The ARGB32 recording is the reference the other two must match exactly.
    const QByteArray expected = record(QStringLiteral("argb32.mov"), argb32);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(record(QStringLiteral("rgb32.mov"), rgb32), expected);
    // The stray alpha bytes in the middle frame must not change a single byte of the movie.
    EXPECT_EQ(record(QStringLiteral("stray.mov"), {rgb32[0], stray, rgb32[2]}), expected);
}

// Test names come from each case's name, H264 and MotionJpeg.
INSTANTIATE_TEST_SUITE_P(Codecs, MovieWriterCodecs,
                         ::testing::Values(CodecCase{"H264", MovieWriter::Codec::H264, "h264"},
                                           CodecCase{"MotionJpeg", MovieWriter::Codec::MotionJpeg, "mjpeg"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The writer going away finishes the movie, as a closed window does.
TEST(MovieWriter, DestructionFinishesTheMovie)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("closed.mov"));
    {
        MovieWriter writer;
        // Default options, with no rate or codec given.
        ASSERT_TRUE(writer.open(path, QSize(64, 48), {}));
        writer.append(picture(QSize(64, 48), qRgb(1, 2, 3)));
        writer.append(picture(QSize(64, 48), qRgb(4, 5, 6)));
    }
    EXPECT_EQ(readMovie(path).packets, 2);
}

// A recording process that dies without finishing keeps every frame it appended.
TEST(MovieWriter, AnAbortedProcessKeepsItsFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crashed.mov"));
    // The child records and aborts; the parent only reads the file after the child has died.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // No core file for the deliberate abort.
        rlimit none{0, 0};
        // A core limit of zero keeps the abort from leaving a core file.
        setrlimit(RLIMIT_CORE, &none);
        auto *writer = new MovieWriter; // never destroyed: the process dies first
        // Exit code 3 marks an open failure. The parent then fails its WIFSIGNALED check and
        // prints the code.
        if (!writer->open(path, QSize(96, 64), {}))
            _exit(3);
        for (int i = 0; i < 7; ++i)
            writer->append(picture(QSize(96, 64), qRgb(30 * i, 0, 0)));
        // Dies by SIGABRT with the writer still open and never finished.
        std::abort();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    const MovieFacts facts = readMovie(path);
    ASSERT_TRUE(facts.opened);
    // All seven appended frames must be readable.
    EXPECT_EQ(facts.packets, 7);
    EXPECT_EQ(facts.size, QSize(96, 64));
}

// Killed with SIGKILL at a random moment of a recording, for both codecs: the movie
// opens and holds at least every frame whose append had returned.
TEST(MovieWriter, AKilledRecordingKeepsEveryAppendedFrame)
{
    std::random_device seed;
    // The seed goes into each failure message so that a failing delay can be reproduced.
    const unsigned firstSeed = seed();
    std::mt19937 random(firstSeed);
    std::uniform_int_distribution<int> millis(30, 400);
    // Two rounds for each codec this FFmpeg offers, each killed after a random 30 to 400 ms.
    for (const MovieWriter::Codec codec : MovieWriter::availableCodecs()) {
        for (int round = 0; round < 2; ++round) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("killed.mov"));
            int appended[2];
            // Through this pipe the child reports the number of each frame once its append has
            // returned.
            ASSERT_EQ(pipe(appended), 0);
            const pid_t child = fork();
            ASSERT_NE(child, -1);
            if (child == 0) {
                close(appended[0]);
                MovieWriter writer;
                if (!writer.open(path, QSize(160, 120), {10, codec, 60}))
                    _exit(3);
                for (int i = 1;; ++i) {
                    if (!writer.append(picture(QSize(160, 120), qRgb(i % 256, 80, 160))))
                        _exit(4);
                    // The count is written only after append returns, so each reported frame is
                    // one the writer has accepted. Exit 5 marks a failed pipe write.
                    if (write(appended[1], &i, sizeof i) != sizeof i)
                        _exit(5);
                }
            }
            close(appended[1]);
            const int delay = millis(random);
            usleep(useconds_t(delay) * 1000);
            // SIGKILL cannot be caught, so no destructor or finish runs.
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
            int frames = 0;
            // The counts increase, so the last one read is the number of frames appended; it stays
            // 0 if the child died before the first append returned.
            for (int count = 0; read(appended[0], &count, sizeof count) == sizeof count;)
                frames = count;
            close(appended[0]);

            const MovieFacts facts = readMovie(path);
            const std::string where = "codec " + MovieWriter::codecName(codec).toStdString() + ", killed after "
                + std::to_string(delay) + " ms (seed " + std::to_string(firstSeed) + ")";
            // With no frame appended the file may be empty or missing, so nothing is required of
            // it.
            if (frames > 0) {
                ASSERT_TRUE(facts.opened) << where;
                // At least the reported frames; one appended but not yet reported may also be in
                // the file.
                EXPECT_GE(facts.packets, frames) << where;
                EXPECT_EQ(facts.size, QSize(160, 120)) << where;
            }
        }
    }
}

// A movie that cannot be created is a failure with a reason, and leaves no file.
TEST(MovieWriter, UnwritableFolderFails)
{
    QTemporaryDir dir;
    // The folders below the temporary directory do not exist, so the file cannot be created.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.mov"));
    MovieWriter writer;
    EXPECT_FALSE(writer.open(path, QSize(64, 48), {}));
    EXPECT_FALSE(writer.error().isEmpty());
    EXPECT_FALSE(writer.isOpen());
    // A writer whose open failed refuses frames.
    EXPECT_FALSE(writer.append(picture(QSize(64, 48), 0)));
    EXPECT_FALSE(QFile::exists(path));

    // A zero width is refused as well.
    EXPECT_FALSE(writer.open(dir.filePath(QStringLiteral("empty.mov")), QSize(0, 10), {}));
}

// A disk that fills mid-recording: append says so, and what was written still plays.
TEST(MovieWriter, AFullDiskStopsAppendingAndKeepsTheFrames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.mov"));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the size limit fails with an error that append can
        // return, instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        MovieWriter writer;
        if (!writer.open(path, QSize(320, 240), {10, MovieWriter::Codec::MotionJpeg, 100}))
            _exit(3);
        // Room for the header and a few frames only; root is bound by this limit too.
        const rlim_t cap = rlim_t(QFileInfo(path).size()) + 60000;
        rlimit limit{cap, cap};
        // The limit is set after open, so the header already written fits under it.
        setrlimit(RLIMIT_FSIZE, &limit);
        int appended = 0;
        for (int i = 0; i < 200; ++i) {
            // Pixels varying by position and frame compress poorly, so the limit is reached within
            // a few frames.
            QImage noisy(320, 240, QImage::Format_RGB32);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    noisy.setPixel(x, y, qRgb((x * 7 + i * 13) ^ y, (y * 3 + i) & 255, (x ^ (y * 5)) & 255));
            if (!writer.append(noisy))
                _exit(appended > 0 && appended < 200 ? 0 : 4);
            ++appended;
        }
        // Exit 5 means all 200 frames fit, so the limit was never hit.
        _exit(5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const MovieFacts facts = readMovie(path);
    ASSERT_TRUE(facts.opened);
    // The frames written before the disk filled must still be readable.
    EXPECT_GT(facts.packets, 0);
}

// Only encoders this FFmpeg has are offered, H.264 first.
TEST(MovieWriter, OffersOnlyTheCodecsThisFFmpegHas)
{
    const QList<MovieWriter::Codec> codecs = MovieWriter::availableCodecs();
    for (MovieWriter::Codec codec : codecs) {
        // Each offered codec must map to an encoder this libavcodec can find by name.
        const char *name = codec == MovieWriter::Codec::H264 ? "libx264" : "mjpeg";
        EXPECT_NE(avcodec_find_encoder_by_name(name), nullptr);
    }
    // The order is checked only when both codecs are offered.
    if (codecs.size() == 2) {
        EXPECT_EQ(codecs.first(), MovieWriter::Codec::H264);
    }
}

} // namespace
