#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

// A vertical splitter bar that the user drags sideways to share a window's width
// between the controls on its left and those on its right. The bar moves between
// minPos and maxPos; the registered controls follow at every drag step (live
// resize) or once at the release, after which PosChanged is raised.
class CDivisor : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDivisor)

public:
    explicit CDivisor(QWidget *parent = nullptr);

    // The opening: cursor, bounds 0 and 1000, deferred resize and the grip picture,
    // then Open, where the window configures the bar. Runs once, at the latest when
    // the bar is first shown.
    void open();

    void SetLeftRightControls(QWidget *leftCtl, QWidget *rightCtl);
    void AppendLeftControl(QWidget *ctl);
    void AppendRightControl(QWidget *ctl);
    int GetDivRightPos() const { return x() + width(); }
    void SaveInitPositions();
    void SetEndPositions();
    void SetMinPos(int pos) { m_minPos = pos; }
    void SetMaxPos(int pos) { m_maxPos = pos; }
    // Moves the bar to pos within the bounds (the controls follow at SetEndPositions).
    // A position read back from the preferences goes through here.
    void SetLeftPos(int pos);
    void SetLiveResize(bool live) { m_liveResize = live; }

    int minPos() const { return m_minPos; }
    int maxPos() const { return m_maxPos; }
    bool LiveResize() const { return m_liveResize; }
    QImage divPicture() const { return m_divPicture; }

Q_SIGNALS:
    void PosChanged();
    void Open();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int clamped(int pos) const;

    int m_initX = 0;
    QPointer<QWidget> m_leftControl;
    QPointer<QWidget> m_rightControl;
    int m_initLeft = 0;
    int m_leftControlInitWidth = 0;
    int m_rightControlInitLeft = 0;
    int m_rightControlInitWidth = 0;
    QList<QPointer<QWidget>> m_rightControlsList;
    QList<QPointer<QWidget>> m_leftControlsList;
    int m_minPos = 0;
    int m_maxPos = 1000;
    bool m_liveResize = false;
    QImage m_divPicture;
    bool m_opened = false;
    bool m_held = false;
};
