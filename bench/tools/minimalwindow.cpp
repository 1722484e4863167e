// The least Qt Widgets program that shows a window of the browser's size: the
// reference of start-up and resident memory. With a file argument, the picture in it
// is read fitted to the browser's picture box, as the browser reads it, and shown in a
// QLabel.
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.setAlignment(Qt::AlignCenter);
    if (argc > 1) {
        QImageReader reader(QString::fromLocal8Bit(argv[1]));
        const QSize box(751, 620);
        const QSize size = reader.size();
        if (size.width() > box.width() || size.height() > box.height())
            reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
        window.setPixmap(QPixmap::fromImage(reader.read()));
    }
    window.resize(951, 703);
    window.show();
    return app.exec();
}
