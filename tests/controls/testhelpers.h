#pragma once

#include <functional>
#include <ostream>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// Lets failures print colours as components rather than bytes.
inline void PrintTo(const QColor &c, std::ostream *os)
{
    *os << "RGB(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

// Saves what a test rendered when OCULORA_SNAPSHOT_DIR is set, so the looks can be inspected by eye.
inline void saveSnapshot(const QString &name, const QImage &image)
{
    const QString dir = qEnvironmentVariable("OCULORA_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The number of pixels of an image that pass a test.
inline int countPixels(const QImage &image, const std::function<bool(const QColor &)> &test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

// An icon theme of 16-pixel icons, each of one colour, in a temporary folder: the
// application's icon theme while the object lives.
class TemporaryIconTheme
{
public:
    explicit TemporaryIconTheme(const QList<QPair<QString, QColor>> &icons)
        : m_savedPaths(QIcon::themeSearchPaths())
        , m_savedTheme(QIcon::themeName())
    {
        const QDir themes(m_folder.path());
        QFile index(themes.filePath(QStringLiteral("probe/index.theme")));
        m_valid = m_folder.isValid() && themes.mkpath(QStringLiteral("probe/16x16/places"))
                  && index.open(QIODevice::WriteOnly)
                  && index.write("[Icon Theme]\nName=probe\nDirectories=16x16/places\n\n"
                                 "[16x16/places]\nSize=16\nType=Fixed\n") > 0;
        index.close();
        for (const auto &[name, colour] : icons) {
            QImage picture(16, 16, QImage::Format_ARGB32);
            picture.fill(colour);
            m_valid = m_valid && picture.save(themes.filePath(QStringLiteral("probe/16x16/places/%1.png").arg(name)));
        }
        QIcon::setThemeSearchPaths({m_folder.path()});
        QIcon::setThemeName(QStringLiteral("probe"));
    }
    ~TemporaryIconTheme()
    {
        QIcon::setThemeSearchPaths(m_savedPaths);
        QIcon::setThemeName(m_savedTheme);
    }
    TemporaryIconTheme(const TemporaryIconTheme &) = delete;
    TemporaryIconTheme &operator=(const TemporaryIconTheme &) = delete;

    bool isValid() const { return m_valid; }

private:
    QTemporaryDir m_folder;
    QStringList m_savedPaths;
    QString m_savedTheme;
    bool m_valid = false;
};
