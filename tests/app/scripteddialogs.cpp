/*
 * Builds the answers ScriptedDialogs replays to modal dialogs. Each answer runs an optional fill
 * step on the dialog, then clicks a button chosen by object name, and returns the dialog's result.
 */
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QMessageBox>

ScriptedDialogs::Answer ScriptedDialogs::press(const QString &buttonName)
{
    return fillAndPress([](QDialog &) {}, buttonName);
}

ScriptedDialogs::Answer ScriptedDialogs::fillAndPress(std::function<void(QDialog &)> fill, const QString &buttonName)
{
    return [fill = std::move(fill), buttonName](QDialog &dialog) {
        fill(dialog);
        // With an empty name, a message box has its first listed button clicked instead of a
        // search by name.
        if (auto *box = qobject_cast<QMessageBox *>(&dialog); box && buttonName.isEmpty()) {
            box->buttons().constFirst()->click();
            return dialog.result();
        }
        // When no button has that name, the dialog is rejected, so the modal wait still ends.
        if (auto *button = dialog.findChild<QAbstractButton *>(buttonName))
            button->click();
        else
            dialog.reject();
        return dialog.result();
    };
}

QWindow *ScriptedDialogs::transientParent(QDialog &dialog)
{
    // winId() creates the native window, so windowHandle() is not null and reports the transient
    // parent.
    dialog.winId();
    return dialog.windowHandle() ? dialog.windowHandle()->transientParent() : nullptr;
}
