#pragma once

#include <initializer_list>

#include <QAccessible>
#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

// What a screen reader finds in a window, read through Qt's accessibility as the
// platform's bridge reads it.
namespace AccessibleTree {

// Roles of controls that a user works or reads: each needs a name to be told apart.
inline bool needsName(QAccessible::Role role)
{
    static const QSet<QAccessible::Role> roles{
        QAccessible::Button,      QAccessible::CheckBox,   QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::Slider,    QAccessible::SpinBox,     QAccessible::ScrollBar,
        QAccessible::PageTab,     QAccessible::PageTabList, QAccessible::Tree,       QAccessible::Table,
        QAccessible::List,        QAccessible::Graphic,    QAccessible::Splitter,    QAccessible::ButtonMenu,
        QAccessible::ButtonDropDown, QAccessible::Link,    QAccessible::ColumnHeader, QAccessible::Grip};
    return roles.contains(role);
}

// Fields, menus and lists on a page not in front are read as well.
inline bool readWhenHidden(QAccessible::Role role)
{
    return role == QAccessible::EditableText || role == QAccessible::ComboBox || role == QAccessible::Slider
           || role == QAccessible::Tree || role == QAccessible::ColumnHeader;
}

inline void collectNameless(QAccessibleInterface *node, const QString &path, QStringList &found)
{
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (!child)
            continue;
        const QAccessible::Role role = child->role();
        QObject *object = child->object();
        const QString where = path + u'/' + (object && !object->objectName().isEmpty()
                                                 ? object->objectName()
                                                 : QString::number(int(role), 16));
        // The list a pop-up menu opens is read with the menu, closed or open.
        const bool read = !child->state().invisible || readWhenHidden(role)
                          || (role == QAccessible::List && node->role() == QAccessible::ComboBox);
        const QString name = child->text(QAccessible::Name);
        if (read && needsName(role) && name.trimmed().isEmpty())
            found << where;
        // Spaces around a name (a title moved aside for a picture, a blank one) are read
        // out, or leave a panel with no name but a pause.
        else if (read && (needsName(role) || role == QAccessible::Grouping) && name != name.trimmed())
            found << where + QStringLiteral(" named \"") + name + u'"';
        // A list's rows and a menu's items are the program's data; of a list only its
        // columns' names are the program's own.
        if (role == QAccessible::Tree || role == QAccessible::Table || role == QAccessible::List) {
            for (int column = 0; column < child->childCount(); ++column) {
                QAccessibleInterface *cell = child->child(column);
                if (cell && cell->role() == QAccessible::ColumnHeader
                    && cell->text(QAccessible::Name).trimmed().toInt() > 0)
                    found << where + QStringLiteral("/column ") + cell->text(QAccessible::Name);
            }
        } else if (role != QAccessible::MenuBar && role != QAccessible::PopupMenu) {
            collectNameless(child, where, found);
        }
    }
}

// The controls of the window a screen reader could not tell apart, by their paths.
inline QStringList nameless(QWidget *window)
{
    QStringList found;
    if (QAccessibleInterface *top = QAccessible::queryAccessibleInterface(window))
        collectNameless(top, window->objectName(), found);
    return found;
}

// The same of a window once shown, as a screen reader meets it: of a window not shown
// only the fields are read.
inline QStringList namelessShown(QWidget *window)
{
    window->show();
    QCoreApplication::processEvents();
    return nameless(window);
}

// The role and name a screen reader reads of a control.
inline QString told(QObject *control)
{
    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control);
    return described ? QString::number(int(described->role()), 16) + u' ' + described->text(QAccessible::Name)
                     : QStringLiteral("nothing");
}

inline QString told(QAccessible::Role role, const QString &name)
{
    return QString::number(int(role), 16) + u' ' + name;
}

// One control and what a screen reader should read of it.
struct Expected
{
    const char *name;
    QObject *control;
    QAccessible::Role role;
    QString heard;
};

// The rows a screen reader reads otherwise, each with what it reads instead.
inline QStringList misread(std::initializer_list<Expected> rows)
{
    QStringList wrong;
    for (const Expected &row : rows) {
        if (told(row.control) != told(row.role, row.heard))
            wrong << QString::fromLatin1(row.name) + QStringLiteral(": ") + told(row.control);
    }
    return wrong;
}

// The actions a screen reader is offered on a control, as the platform's bridge makes
// them: the control's own, and Increase and Decrease for any value it holds.
inline QStringList actionsOf(QObject *control)
{
    QAccessibleInterface *described = QAccessible::queryAccessibleInterface(control);
    if (!described)
        return {};
    QStringList actions;
    if (QAccessibleActionInterface *own = described->actionInterface())
        actions = own->actionNames();
    if (described->valueInterface()) {
        for (const QString &step : {QAccessibleActionInterface::increaseAction(),
                                    QAccessibleActionInterface::decreaseAction()})
            if (!actions.contains(step))
                actions << step;
    }
    return actions;
}

} // namespace AccessibleTree
