#include "app/menuitem.h"

#include <QKeySequence>

MenuItem::MenuItem(const QString &name, Kind kind, QObject *parent) : QAction(parent), m_kind(kind)
{
    setObjectName(name);
    switch (kind) {
    case Kind::Quit:
        setMenuRole(QAction::QuitRole);
        break;
    case Kind::Prefs:
        setMenuRole(QAction::PreferencesRole);
        break;
    case Kind::Apple:
        setMenuRole(QAction::AboutRole);
        break;
    case Kind::Plain:
        setMenuRole(QAction::NoRole);
        break;
    }
    // Shortcuts are matched program-wide by the menu bar itself, after its enabling
    // pass; Qt's own matching would only see windows that show a menu bar.
    setShortcutContext(Qt::WidgetShortcut);
}

void MenuItem::setText(const QString &text)
{
    m_text = text;
    const bool line = text == u"-";
    setSeparator(line);
    // A separator shows no text: some styles would draw it beside the line.
    QString shown = line ? QString() : text;
    QAction::setText(shown.replace(u'&', QStringLiteral("&&")));
}

void MenuItem::setKeyboardShortcut(const QString &notation)
{
    m_shortcutText = notation;
    QString portable = notation;
    portable.replace(QStringLiteral("Cmd+"), QStringLiteral("Ctrl+"), Qt::CaseInsensitive);
    portable.replace(QStringLiteral("Option+"), QStringLiteral("Alt+"), Qt::CaseInsensitive);
    setShortcut(QKeySequence(portable, QKeySequence::PortableText));
}
