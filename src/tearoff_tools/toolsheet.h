#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>

class QLabel;

// What the tool dialogs of a torn-off window share: the header strip with its icon,
// title and rule, and the presentation as a sheet, modal within the window it lies
// on, or as an application-modal dialog of its own.
class ToolSheet : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolSheet)

public:
    enum class Presentation { Sheet, Dialog };

    Presentation presentation() const { return m_presentation; }

protected:
    ToolSheet(QWidget *window, Presentation presentation);

    // The strip across the top, height pixels high, with the icon at the left and the
    // title beside it: a gradient with a grey rule under it on a sheet, a pattern on a
    // dialog.
    void makeHeader(int height, const QIcon &icon, QSize iconSize, const QString &title);
    // Shows the dialog and waits until it is hidden or closed. False when the dialog
    // or the window it lies on went away meanwhile: then nothing of either may be
    // touched.
    bool runModal();

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Presentation m_presentation;
    QPointer<QWidget> m_window;
    QWidget *m_band = nullptr;
    QWidget *m_line = nullptr;
};
