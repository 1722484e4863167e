// The least Qt Widgets program that shows a window of the browser's size: the
// reference of start-up and resident memory. With a file argument, the picture in it
// is shown in a QLabel.
#include <QApplication>
#include <QLabel>
#include <QPixmap>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setAlignment(Qt::AlignCenter);
    if (argc > 1)
        window.setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
    window.resize(951, 703);
    window.show();
    return app.exec();
}
