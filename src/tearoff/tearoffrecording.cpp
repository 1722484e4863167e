// Recording a torn-off window's webcam into a movie: starting and stopping, the blinking
// light, the frame appended for each new picture and the handover to a converted window.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include "app/alerta.h"
#include "app/pictures.h"
#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "runtime/dialogseam.h"
#include "tearoff/tearoffwinbase.h"
#include "tearoff_tools/movsettingsdlog.h"

void TearOffWinBase::SetRecording(bool on)
{
    if (!on) {
        recording = false;
        SetupMenu();
        // Releasing the movie finishes it.
        m_movie.reset();
        recLed->hide();
        recLedTimer->stop();
        return;
    }

    const QImage first = picture();
    if (first.isNull()) {
        Runtime::DialogSeam::beep();
        SetRecording(false);
        return;
    }
    recording = true;
    SetupMenu();

    std::unique_ptr<MovieWriter> movie;
    {
        QPointer<TearOffWinBase> self(this);
        movSettingsDlog dialog(this);
        // The movie takes whole pictures: the one on show may be held smaller.
        const QSize whole = imagen->pictureSize();
        movie = dialog.SetMovSettings(titleText->text(), whole.width(), whole.height());
        if (!self)
            return; // the window went while the dialog was up; the movie goes with `movie`
    }
    if (!movie) {
        SetRecording(false);
        return;
    }
    m_movie = std::move(movie);
    // The first frame is the picture that was on show when recording was asked for.
    m_movie->append(first);
    showRecordingLight();
}

void TearOffWinBase::showRecordingLight()
{
    if (mailBut->isHidden()) {
        m_ledAtEdge = true;
        layOut();
    }
    recLed->show();
    recLedTimer->start();
}

void TearOffWinBase::recLedTimer_Action()
{
    if (!m_kind.floating) {
        // Off and on alternate; a light with no picture yet starts with off.
        const QPixmap shown = recLed->pixmap();
        const bool isOff = !shown.isNull() && shown.cacheKey() == Pictures::vudotoff().cacheKey();
        recLed->setPixmap(isOff ? Pictures::vudoton() : Pictures::vudotoff());
        return;
    }
    m_ledOn = !m_ledOn;
    if (m_ledOn)
        recLed->setPixmap(QPixmap::fromImage(ControlResources::colorIcon(142)));
    else
        recLed->clear();
}

void TearOffWinBase::appendFrame(const QImage &picture)
{
    if (!recording || !m_movie)
        return;
    if (m_movie->append(picture))
        return;
    // A full disk, say: what was recorded stays playable; the user is told, though not
    // from inside the download's own signal.
    const QString reason = m_movie->error();
    SetRecording(false);
    QTimer::singleShot(0, this, [this, reason] {
        Alerta alert(this);
        alert.showStop(tr("Recording stopped: the movie could not be written.\r%1").arg(reason));
    });
}

void TearOffWinBase::takeRecordingFrom(TornOffWindow &other)
{
    auto *old = dynamic_cast<TearOffWinBase *>(&other);
    if (!old || !old->recording || !old->m_movie)
        return;
    m_movie = std::move(old->m_movie);
    old->recording = false;
    old->recLedTimer->stop();
    recording = true;
    SetupMenu();
    showRecordingLight();
}
