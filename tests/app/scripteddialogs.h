#pragma once

#include <functional>

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWindow>

#include "runtime/dialogseam.h"

// Answers modal dialogs from a queue of answers, in order, and remembers each dialog
// it saw. A dialog with no answer left is rejected, so a test never waits.
class ScriptedDialogs final : public Runtime::DialogScript
{
public:
    using Answer = std::function<int(QDialog &)>;

    ScriptedDialogs() : m_scope(this) {}

    void then(Answer answer) { m_answers.append(std::move(answer)); }

    int answerModal(QDialog &dialog) override
    {
        m_seen.append(dialog.objectName());
        if (m_answers.isEmpty()) {
            dialog.reject();
            return dialog.result();
        }
        return m_answers.takeFirst()(dialog);
    }
    // The colour picker answers this colour (invalid: cancelled) and counts its uses.
    void answerColorsWith(const QColor &color) { m_color = color; }
    QColor answerColor(const QColor &initial) override
    {
        Q_UNUSED(initial)
        ++m_colorPicks;
        return m_color;
    }
    // The file choosers answer these paths in turn, then cancel.
    void answerFileChoosersWith(const QStringList &paths) { m_files = paths; }
    QString answerFileChooser(const QString &caption, const QString &folder, bool save) override
    {
        Q_UNUSED(save)
        m_choosers.append(caption);
        m_chooserFolders.append(folder);
        return m_files.isEmpty() ? QString() : m_files.takeFirst();
    }
    // The captions of the file choosers shown, in order, and the paths they started at.
    QStringList choosers() const { return m_choosers; }
    QStringList chooserFolders() const { return m_chooserFolders; }
    void beeped() override { ++m_beeps; }
    // As on a desktop with no web browser or mail program: nothing opens.
    void refuseUrls() { m_refuseUrls = true; }
    bool openedUrl(const QUrl &url) override
    {
        m_urls.append(url.toString());
        return !m_refuseUrls;
    }

    bool openedFolder(const QString &path) override
    {
        m_folders.append(path);
        return true;
    }

    // The object names of the dialogs shown, in order.
    QStringList seen() const { return m_seen; }
    int beeps() const { return m_beeps; }
    int colorPicks() const { return m_colorPicks; }
    QStringList urls() const { return m_urls; }
    QStringList folders() const { return m_folders; }

    // An answer that presses the push button of that object name.
    static Answer press(const QString &buttonName);
    // An answer that calls fill first, then presses the button.
    static Answer fillAndPress(std::function<void(QDialog &)> fill, const QString &buttonName);
    // The window the dialog is transient for, as the window system is told when it shows
    // (its native window is made here for that); null for none.
    static QWindow *transientParent(QDialog &dialog);

private:
    Runtime::ScopedDialogScript m_scope;
    QList<Answer> m_answers;
    QStringList m_seen;
    QStringList m_urls;
    QStringList m_folders;
    QStringList m_files;
    QStringList m_choosers;
    QStringList m_chooserFolders;
    bool m_refuseUrls = false;
    int m_beeps = 0;
    QColor m_color;
    int m_colorPicks = 0;
};
