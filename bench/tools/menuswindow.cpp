// A main window of the browser's size with a menu bar of 6 menus of 10 items, each
// item with a shortcut: the reference of start-up for a program with menus, beside the
// minimal window.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Menus"));
    for (int menu = 0; menu < 6; ++menu) {
        QMenu *items = window.menuBar()->addMenu(QStringLiteral("Menu %1").arg(menu + 1));
        for (int item = 0; item < 10; ++item)
            items->addAction(QStringLiteral("Item %1").arg(item + 1),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_A + (menu * 10 + item) % 26)));
    }
    window.resize(951, 703);
    window.show();
    return app.exec();
}
