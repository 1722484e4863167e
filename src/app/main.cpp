/*
 * Starts the Qt application with one empty, titled main window and runs the event loop until the
 * program quits.
 */
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Oculora"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Oculora Browser"));
    window.resize(951, 703);
    window.show();
    return app.exec();
}
