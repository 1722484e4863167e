#pragma once

#include <atomic>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// One pass over a webcam library, the walk that the search, the count and the check
// share: depth first, each folder in folder order (names sorted without regard to
// case), admitting what the browser would list (no name starting with ".", every
// folder, files of the kinds given). A link to a folder is admitted but never entered,
// so a link back up the tree cannot make the walk endless. No widget: it runs on
// whatever thread calls run().
class LibraryWalk final
{
public:
    struct Item
    {
        // Absolute; a folder's ends with "/".
        QString path;
        QString name;
        // The names below the root joined by ":", a folder's ending in ":"; the root's
        // own name never takes part (the root's relative path is empty).
        QString relative;
        bool folder = false;
        bool link = false;
    };

    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        // Asked for every file whose name may be listed, with the folder that holds it,
        // before anything else is made of it and before its folder is sorted (so in no
        // particular order); a file that is not wanted is passed over as if it were not
        // there.
        virtual bool wantsFile(const Item &folder, const QString &name)
        {
            Q_UNUSED(folder) Q_UNUSED(name)
            return true;
        }
        enum class Answer { No, Yes, AskByName };
        // The same question asked first with the name's bytes as the file system holds
        // them, before a QString is made of the name: AskByName when the bytes cannot
        // tell, and wantsFile decides.
        virtual Answer wantsFileBytes(const Item &folder, QByteArrayView name)
        {
            Q_UNUSED(folder) Q_UNUSED(name)
            return Answer::AskByName;
        }
        // An admitted file, with its declared kind.
        virtual void visitFile(const Item &file, const QString &typeName) = 0;
        // An admitted folder, before its items; a link to a folder comes here too, and
        // nothing else follows for it.
        virtual void visitFolder(const Item &folder) { Q_UNUSED(folder) }
        // After the last item of a folder that was read in full (the root included);
        // empty when nothing in it was admitted. Not raised for a folder that could not
        // be read, nor once the walk is stopped.
        virtual void leaveFolder(const Item &folder, bool empty) { Q_UNUSED(folder) Q_UNUSED(empty) }
    };

    // fileTypes: the declared kinds listed, taken now. The walk stops after the item
    // in hand once stop becomes true.
    LibraryWalk(const QString &root, const QStringList &fileTypes, const std::atomic_bool &stop);

    void run(Visitor &visitor);
    // Whether the walk was stopped.
    bool stopped() const { return m_stop.load(); }

private:
    void explore(const Item &folder, Visitor &visitor);

    QString m_root;
    QStringList m_fileTypes;
    const std::atomic_bool &m_stop;
};
