#include "browser/clinksbut.h"

#include <QAction>
#include <QMenu>
#include <QUrl>

#include "app/linkopener.h"
#include "controls/toolbuttonmenu.h"

CLinksBut::CLinksBut(QWidget *parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this))
{
    setMenu(m_menu);
    setPopupMode(QToolButton::InstantPopup);
    ToolButtonMenu::openThroughSeam(this);
    setToolTip(tr("Go to WebCam Site Links"));
    // The row runs once whatever chose it has its answer: a refused link is told in a
    // modal alert.
    connect(m_menu, &QMenu::triggered, this, [this](QAction *action) {
        const QUrl address = rowAddress(int(m_menu->actions().indexOf(action)));
        if (!address.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, address] { LinkOpener::open(address, window()); }, Qt::QueuedConnection);
    });
}

void CLinksBut::SetURL(const QString &url)
{
    m_menu->clear();
    if (url.isEmpty()) {
        setEnabled(false);
        return;
    }
    setEnabled(true);
    ParseURL(url);
}

void CLinksBut::ParseURL(const QString &url)
{
    // The caller's address always starts with its scheme; the rows leave it out.
    const qsizetype schemeEnd = url.indexOf(QStringLiteral("://"));
    m_scheme = schemeEnd > 0 ? url.left(schemeEnd + 3) : QStringLiteral("http://");
    const QString s = schemeEnd > 0 ? url.mid(schemeEnd + 3) : url;
    int slashes = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != u'/')
            continue;
        if (++slashes == 2)
            m_menu->addSeparator();
        // The level's text is kept apart from the shown one, where "&" must be doubled.
        QAction *level = m_menu->addAction(QString(s.left(i)).replace(u'&', QStringLiteral("&&")));
        level->setData(s.left(i));
    }
}

QStringList CLinksBut::rows() const
{
    QStringList texts;
    for (const QAction *action : m_menu->actions())
        texts << (action->isSeparator() ? QString() : action->data().toString());
    return texts;
}

void CLinksBut::chooseRow(int row)
{
    const QUrl address = rowAddress(row);
    if (!address.isEmpty())
        LinkOpener::open(address, window());
}

QUrl CLinksBut::rowAddress(int row) const
{
    const QList<QAction *> actions = m_menu->actions();
    if (row < 0 || row >= actions.size() || actions.at(row)->isSeparator())
        return {};
    return QUrl(m_scheme + actions.at(row)->data().toString());
}
