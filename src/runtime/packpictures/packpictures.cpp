// Decodes the program's PNG pictures when the program is built and writes them as a C++
// source of pixel tables, so that the program shows its first window without a PNG
// decode (see runtime/picturepack.h).
//
//   oculora_packpictures [--optional] <output.cpp> <pack name> <resource folder> <name>=<file.png> ...
//
// Each picture is read exactly as the program's PNG reader reads it, its text and
// resolution included; one the table cannot hold (a colour space, an offset, more than
// 8 bits a channel) is refused, so a packed picture is always the picture the reader
// would give. A file may be one of Qt's own resources (":/qt-project.org/..."). With
// --optional a file that cannot be read is left out, for the reader to find missing at
// run time, as it would without a pack.
#include <cstdio>

#include <QByteArray>
#include <QColorSpace>
#include <QCommonStyle>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace {

bool packable(QImage::Format format)
{
    switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_Grayscale8:
    case QImage::Format_Indexed8:
        return true;
    default:
        return false;
    }
}

void appendBytes(QByteArray &out, const uchar *bytes, qsizetype count)
{
    static const char digits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < count; ++i) {
        if (i % 24 == 0)
            out += "\n   ";
        out += " 0x";
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
        out += ',';
    }
    out += '\n';
}

// Whether the PNG file says its resolution (a pHYs chunk before the pixels). One that
// does not is given the resolution of the screens of the program reading it.
bool saysResolution(const QString &file)
{
    QFile png(file);
    if (!png.open(QIODevice::ReadOnly) || png.read(8).size() != 8)
        return false;
    for (;;) {
        const QByteArray header = png.read(8);
        if (header.size() != 8)
            return false;
        const quint32 length = (quint32(uchar(header[0])) << 24) | (quint32(uchar(header[1])) << 16)
                               | (quint32(uchar(header[2])) << 8) | quint32(uchar(header[3]));
        const QByteArray type = header.mid(4);
        if (type == "pHYs")
            return true;
        if (type == "IDAT" || type == "IEND" || !png.seek(png.pos() + qint64(length) + 4))
            return false;
    }
}

// A C++ string literal of the bytes, any but plain letters and digits escaped.
QByteArray literal(const QByteArray &bytes)
{
    QByteArray out = "\"";
    for (char c : bytes) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.')
            out += c;
        else // closed after the escape, so that no letter after it joins its digits
            out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0') + "\"\"";
    }
    return out + '"';
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's style puts its pictures among the resources as it is made.
    const QCommonStyle style;
    const bool optional = argc > 1 && QByteArray(argv[1]) == "--optional";
    if (optional) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: oculora_packpictures [--optional] <output.cpp> <pack name> <resource folder> "
                             "<name>=<file.png> ...\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QByteArray packName = argv[2];
    const QByteArray folder = argv[3];

    QByteArray tables;
    QByteArray entries;
    for (int i = 4; i < argc; ++i) {
        const QByteArray argument = argv[i];
        const qsizetype equals = argument.indexOf('=');
        if (equals <= 0) {
            std::fprintf(stderr, "packpictures: %s: expected <name>=<file.png>\n", argument.constData());
            return 2;
        }
        const QByteArray name = argument.left(equals);
        const QString file = QString::fromLocal8Bit(argument.mid(equals + 1));
        // As the program's reader reads: told the format, guessing nothing.
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull() && optional)
            continue;
        if (image.isNull()) {
            std::fprintf(stderr, "packpictures: %s: %s\n", qPrintable(file), qPrintable(reader.errorString()));
            return 1;
        }
        if (!packable(image.format()) || image.colorSpace().isValid() || !image.offset().isNull()) {
            std::fprintf(stderr,
                         "packpictures: %s: holds more than 8-bit pixels (format %d), a colour space or an offset; "
                         "write it as a plain 8-bit PNG\n",
                         qPrintable(file), int(image.format()));
            return 1;
        }
        const QByteArray index = QByteArray::number(i - 4);
        tables += "alignas(16) const uchar bits" + index + "[] = {";
        appendBytes(tables, image.constBits(), image.sizeInBytes());
        tables += "};\n";
        QByteArray colours = "nullptr";
        if (!image.colorTable().isEmpty()) {
            tables += "const QRgb colours" + index + "[] = {";
            for (QRgb colour : image.colorTable())
                tables += " 0x" + QByteArray::number(colour, 16) + "u,";
            tables += " };\n";
            colours = "colours" + index;
        }
        // 0: the reader's default, which depends on the screens where it runs.
        const bool resolution = saysResolution(file);
        const QByteArray dpmX = QByteArray::number(resolution ? image.dotsPerMeterX() : 0);
        const QByteArray dpmY = QByteArray::number(resolution ? image.dotsPerMeterY() : 0);
        QByteArray text = "nullptr";
        if (!image.textKeys().isEmpty()) {
            tables += "const char *const text" + index + "[] = {";
            for (const QString &key : image.textKeys())
                tables += ' ' + literal(key.toUtf8()) + ", " + literal(image.text(key).toUtf8()) + ',';
            tables += " };\n";
            text = "text" + index;
        }
        entries += "    {\"" + folder + '/' + name + "\", QImage::Format(" + QByteArray::number(int(image.format()))
                   + "), " + QByteArray::number(image.width()) + ", " + QByteArray::number(image.height()) + ", "
                   + QByteArray::number(image.bytesPerLine()) + ", " + dpmX + ", " + dpmY + ", bits" + index + ", "
                   + colours + ", " + QByteArray::number(image.colorTable().size()) + ", " + text + ", "
                   + QByteArray::number(image.textKeys().size()) + "},\n";
    }

    QByteArray source = "// Made by oculora_packpictures when the program was built; not to be edited.\n"
                        "#include \"runtime/picturepack.h\"\n\n"
                        "namespace {\n\n";
    source += tables;
    if (entries.isEmpty()) {
        source += "} // namespace\n\nvoid addPackedPictures_" + packName + "()\n{\n}\n";
    } else {
        source += "\nconst Runtime::PackedPicture pictures[] = {\n" + entries + "};\n\n} // namespace\n\n";
        source += "void addPackedPictures_" + packName + "()\n{\n"
                  "    static const bool added = (Runtime::addPackedPictures(pictures), true);\n"
                  "    (void)added;\n}\n";
    }

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(source) != source.size() || !out.commit()) {
        std::fprintf(stderr, "packpictures: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
