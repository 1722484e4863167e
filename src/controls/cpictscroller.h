#pragma once

#include <functional>
#include <vector>

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "controls/cpictscrollerbar.h"
#include "shared/picturecheck.h"

class DecodePool;
class QPainter;

// The view in which every window shows a webcam picture. A picture smaller than the
// view is centred; a larger one is shown at natural size from an offset that the user
// moves by dragging it (hand scrolling) or with the two scroll bars the view drives.
// In fit mode the picture is shrunk to the view, keeping its proportions, and centred,
// with an area-averaged scale. That of a picture of usual size is made as it is painted;
// that of a larger one off the GUI thread, a bilinear draw standing in until it is ready.
// A picture read smaller than it is (it came with a source) is never read on the GUI
// thread: when the view grows past it, it is read once more, on the decode pool, as
// large as the view's screen can show it, and kept until the next picture.
class CPictScroller : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPictScroller)

public:
    explicit CPictScroller(QWidget *parent = nullptr);

    // The opening: resets the view and raises Open, where the window configures it.
    // Runs once, at the latest when the view is first shown.
    void open();

    // A null image empties the view. A source, when given, says the picture is shown
    // smaller than it is: the view makes it again from there at the size it needs.
    void SetPicture(const QImage &picture, const Utilidades::PictureSource &source = {});
    // The picture as the view holds it, never read again: at its own size, or, when it
    // came with a source, the largest read of it so far.
    QImage GetPicture() const { return m_currPicture; }
    // The size of the picture at its own size, whatever the view holds of it.
    QSize pictureSize() const { return m_source.isNull() ? m_currPicture.size() : m_source.size; }
    // Hands the whole picture to use(): at once when the view holds it, else once it has
    // been read on the decode pool, which a picture that came with a source takes. The
    // picture handed holds, for as long as any copy of it lives, its bytes and the extra
    // bytes the command keeps beside it (what it makes of it) in the decode budget. A
    // null picture when that cannot be had (too large for the memory decodes and the
    // pictures held may take). Nothing is handed on once the view has gone.
    void withWholePicture(qint64 extraBytes, std::function<void(const QImage &whole)> use);
    // The size the view needs pictures at most: its own in fit mode, else none (whole).
    QSize pictureBound() const;
    void SetFitPicture(bool fit);
    void SetBackColor(bool use, const QColor &color);
    void SetScrollBars(CPictScrollerBar *hBar, CPictScrollerBar *vBar);
    void SetTopMargin(int margin) { m_topMargin = margin; }
    void SetLeftMargin(int margin) { m_leftMargin = margin; }
    // Keeps a pixel all round the view for the picture's frame: a picture fitted to the
    // view, or larger than it, is placed inside it and framed on every side. Off, the
    // picture may reach the view's edges and its frame fall outside, as in a window
    // that is its picture's own size.
    void setFrameRoom(bool room);
    void SetHandScroll(bool enabled);
    void SetXDragEnabled(bool enabled);
    void SetYDragEnabled(bool enabled);
    void BarChanged(CPictScrollerBar *bar);
    void AddOwnedControl(QWidget *control);
    void ShowHide(bool visible);
    void UpdatePic();

    // The picture as shown: smaller than GetPicture() when it came with a source.
    const QImage &currPicture() const { return m_currPicture; }
    int picX() const { return m_picX; }
    int picY() const { return m_picY; }
    bool dragXEnabled() const { return m_dragXEnabled; }
    bool dragYEnabled() const { return m_dragYEnabled; }
    bool fitPic() const { return m_fitPic; }
    bool HandScrollEnabled() const { return m_handScrollEnabled; }
    CPictScrollerBar *HScroll() const { return m_hScroll; }
    CPictScrollerBar *VScroll() const { return m_vScroll; }

    // Where the picture is drawn now (its frame lies one pixel outside it all round);
    // empty without a picture.
    QRect pictureRect() const;
    // Where the picture may be shown: the view, less the frame's room when it keeps one.
    QRect pictureArea() const;

    // The paint handler's drawing, on any painter (the view's own, a render target).
    void paintPicture(QPainter &painter);

    // Whether a fit-mode scale of a large picture is being made off the GUI thread.
    bool scalePending() const { return m_scaleBusy; }
    // Whether the picture is being read again, larger, for the view.
    bool pictureReadPending() const { return m_largerRead == LargerRead::Pending; }

Q_SIGNALS:
    void Open();
    void DoContextualClick();
    // The fit-mode scale at this size is ready: made in a paint, or arrived from off the
    // GUI thread, and the view repaints with it.
    void pictureScaled(const QSize &size);
    // The view needed the picture larger than it holds and it could not be read so:
    // the view goes on with what it holds, enlarged.
    void largerPictureRefused();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // One axis of the placement: the horizontal or the vertical members.
    struct Axis
    {
        int &offset;
        bool &dragEnabled;
        bool &quietMode;
        bool &wasCentered;
        CPictScrollerBar *bar;
        int pictureSize;
        int viewSize;
    };
    Axis xAxis();
    Axis yAxis();
    void setDragEnabled(const Axis &axis, bool enabled);
    void placeAxis(const Axis &axis);
    void reset();
    // Decides anew from the current sizes whether each axis is centred or movable,
    // and brings the offsets and the bars in line.
    void place();
    // The fit-mode picture at this size, or null while it is being made.
    const QImage *scaledPicture(const QSize &size) const;
    // Whether the fit scale is made in the paint, not off the GUI thread.
    bool scalesInline() const;
    void requestScale(const QSize &size);
    void startScale(const QSize &size);
    void scaleFinished();
    // Reads the picture again on the decode pool, once for each picture, for a view
    // that needs it larger than it holds: as large as the screen shows it, or whole
    // (an empty bound) at natural size.
    void readLarger(const QSize &bound);
    void largerRead(quint64 ticket, bool whole, const QImage &picture);
    // Where a new picture starts at natural size: the corner of one larger than the view.
    void placeAtCorner();
    // Where the view draws: the picture and its frame, or all of it on a back colour;
    // empty without a picture.
    QRect drawnArea() const;
    // Repaints what was drawn before a change and what is drawn after it.
    void updateDrawnArea(const QRect &before);

    enum class LargerRead { None, Pending, Done, Failed };

    QImage m_currPicture;
    Utilidades::PictureSource m_source; // when m_currPicture is smaller than the picture
    QImage m_drawPicture; // m_currPicture in a format that paints fast
    QImage m_scaledCache; // the fit-mode picture at its last drawn size
    qint64 m_scaledKey = 0; // cacheKey of the picture m_scaledCache was made from
    QFutureWatcher<QImage> *m_scaleWatcher = nullptr;
    bool m_scaleBusy = false; // one scale at a time
    qint64 m_scaleKey = 0; // what the scale in flight is made from, and at which size
    QSize m_scaleSize;
    qint64 m_nextScaleKey = 0; // the latest scale asked for while one was in flight
    QSize m_nextScaleSize;
    DecodePool *m_largerReads = nullptr; // the picture read again for the view
    DecodePool *m_wholeReads = nullptr;  // the whole picture read for a command
    // The commands waiting for the whole picture, and the picture it is read of.
    std::vector<std::function<void(const QImage &whole)>> m_wholeUses;
    quint64 m_wholeTicket = 0;
    LargerRead m_largerRead = LargerRead::None; // of the picture on show
    quint64 m_pictureTicket = 0; // counts the pictures set: a read of another is stale
    int m_lastX = 0;
    int m_lastY = 0;
    int m_picX = 0;
    int m_picY = 0;
    bool m_dragXEnabled = true;
    bool m_dragYEnabled = true;
    bool m_wasXCentered = false;
    bool m_wasYCentered = false;
    QPointer<CPictScrollerBar> m_hScroll;
    QPointer<CPictScrollerBar> m_vScroll;
    bool m_quietHScrollMode = false;
    bool m_quietVScrollMode = false;
    bool m_handScrollEnabled = true;
    int m_topMargin = 0;
    bool m_fitPic = false;
    QList<QPointer<QWidget>> m_ownedControls;
    QColor m_backColor = Qt::black;
    bool m_useBackColor = false;
    int m_leftMargin = 0;
    int m_frameRoom = 0;
    bool m_opened = false;
    bool m_dragging = false;
    bool m_contextClick = false;
};
