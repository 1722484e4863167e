#pragma once

#include <QAction>
#include <QString>

// One item of the program's menu bar: a QAction with the item's name, its shown
// text kept as given, the shortcut notation "Cmd+" and a letter, and whether the
// menus enable it by themselves. The same action sits in every window's menu bar and
// in the tray menu.
class MenuItem final : public QAction
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuItem)

public:
    // The three items that the desktop shows in its application menu; the quit and
    // preferences items also carry an action of their own that runs when no handler
    // takes the choice.
    enum class Kind { Plain, Quit, Prefs, Apple };

    explicit MenuItem(const QString &name, Kind kind = Kind::Plain, QObject *parent = nullptr);

    QString Name() const { return objectName(); }
    Kind kind() const { return m_kind; }

    // The text as the program sets it; "-" makes the item a separator line. An "&"
    // shows as itself, not as a mnemonic.
    QString Text() const { return m_text; }
    void setText(const QString &text);

    // "Cmd+" and one letter, or empty for none. Command is the Ctrl key.
    QString KeyboardShortcut() const { return m_shortcutText; }
    void setKeyboardShortcut(const QString &notation);

    bool AutoEnable = false;
    // The element number within an item array; -1 for an item of no array.
    int Index = -1;

private:
    Kind m_kind;
    QString m_text;
    QString m_shortcutText;
};
