#include "app/menubar.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

MenuBar::MenuBar(QObject *parent) : QObject(parent)
{
    QMenu *file = addMenu(QStringLiteral("UntitledMenu1"), tr("File"));
    QAction *quit = addItem(file, QStringLiteral("FileQuit"), tr("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *edit = addMenu(QStringLiteral("UntitledMenu2"), tr("Edit"));
    addItem(edit, QStringLiteral("EditPreferences"), tr("Preferences…"))->setMenuRole(QAction::PreferencesRole);

    QMenu *links = addMenu(QStringLiteral("LinkMenu"), tr("Links"));
    addItem(links, QStringLiteral("AboutWebCam"), tr("About Oculora…"))->setMenuRole(QAction::AboutRole);
}

MenuBar::~MenuBar()
{
    qDeleteAll(m_menus);
}

QMenu *MenuBar::addMenu(const QString &name, const QString &title)
{
    auto *menu = new QMenu(title);
    menu->setObjectName(name);
    m_menus.append(menu);
    return menu;
}

QAction *MenuBar::addItem(QMenu *menu, const QString &name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(name);
    m_items.insert(name, action);
    return action;
}

QAction *MenuBar::item(const QString &name) const
{
    return m_items.value(name, nullptr);
}

void MenuBar::setText(const QString &name, const QString &text)
{
    if (QAction *action = item(name))
        action->setText(text);
}

void MenuBar::attachTo(QMenuBar *bar) const
{
    for (QMenu *menu : m_menus)
        bar->addMenu(menu);
}

MenuBar *Menu()
{
    static MenuBar *bar = new MenuBar(QCoreApplication::instance());
    return bar;
}
