/*
 * Enables and carries out Select All and Close for a window with fields; such a window calls
 * Enable from its menu update and Action from its choice handler.
 */
#include "app/menuwindow.h"

#include <QLineEdit>
#include <QWidget>

#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/utilidades.h"

namespace FieldWindowItems {

void Enable(const QLineEdit *focusField)
{
    // Select All needs a focused field, while Close is enabled on every call.
    if (MenuItem *item = Menu()->item(QStringLiteral("EditSelectAll")); item && focusField)
        item->setEnabled(true);
    if (MenuItem *item = Menu()->item(QStringLiteral("FileClose")))
        item->setEnabled(true);
}

bool Action(const QString &name, QLineEdit *focusField, QWidget *window)
{
    if (name == u"EditSelectAll") {
        if (focusField)
            Utilidades::EditFieldSelectAll(focusField);
        // Handled even with no focused field, so the choice is not passed on.
        return true;
    }
    if (name == u"FileClose") {
        window->close();
        return true;
    }
    return false;
}

} // namespace FieldWindowItems
