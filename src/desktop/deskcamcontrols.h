#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class CPictScroller;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QToolButton;
class QWidget;

// The controls the set-desktop-webcam dialog and the desktop webcams settings window
// share: the five monitor buttons, the automatic-position box over the four position
// buttons, and the preview with its rate menu. Each button group acts as radio buttons:
// a click on another button releases the pressed one, a click on the pressed one
// keeps it pressed. The windows keep the chosen indexes themselves.
class DeskCamControls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskCamControls)

public:
    explicit DeskCamControls(QObject *parent = nullptr);

    // "Monitor": buttons "1" to "5", each enabled while there are that many monitors.
    QGroupBox *makeMonitorGroup(QWidget *parent, const QRect &bounds);
    // The box frames the position buttons, "Automatic Position" on its top edge.
    QGroupBox *makePositionGroup(QWidget *parent, const QRect &bounds);
    // The picture fitted to the view, "Update:" and the rate menu below it.
    QGroupBox *makePictureGroup(QWidget *parent, const QRect &bounds, const QString &title);

    // Presses the button and releases the others of its group.
    void pressMonitor(int index);
    void pressPosition(int index);
    // The position buttons are enabled exactly while the box is unchecked.
    void enablePositions();

    QList<QToolButton *> monBut;
    QList<QToolButton *> posBut;
    QCheckBox *autoPos = nullptr;
    QComboBox *rateMenu = nullptr;
    CPictScroller *preview = nullptr;

Q_SIGNALS:
    // A click of the user on a button, the box or a row.
    void monitorClicked(int index);
    void positionClicked(int index);
    void autoPosClicked();
    void rateChosen(int row);

private:
    QButtonGroup *m_monitors = nullptr;
    QButtonGroup *m_positions = nullptr;
};
