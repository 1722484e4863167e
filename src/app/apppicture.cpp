// The application object's picture commands: copy, export, print, and the page setup
// that printing uses.

#include <algorithm>

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "app/app.h"
#include "app/clipboardpicture.h"
#include "app/printlayout.h"
#include "runtime/atomicfile.h"
#include "runtime/dialogseam.h"
#include "shared/chooserfolder.h"

namespace {

// The page setup that printing and Page Setup start from: the one the application object keeps,
// else the layout's default, also while there is no application object.
QString keptPageSetup()
{
    const App *app = App::instance();
    return app && !app->pageSettings.isEmpty() ? app->pageSettings : PrintLayout::defaultSetting();
}

// The message serves as both the box's title and its main text, with the explanation below it; the
// box is application-modal and is shown through the dialog seam.
void tellFailure(QWidget *parent, const char *objectName, const QString &message, const QString &explanation)
{
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok, parent);
    box.setObjectName(QLatin1String(objectName));
    box.setInformativeText(explanation);
    box.setWindowModality(Qt::ApplicationModal);
    Runtime::DialogSeam::showModal(box);
}

// The picture kind the name's extension asks for; empty when none can be written.
QByteArray formatFor(const QString &path)
{
    // Lower-cased, so "Shot.JPG" matches the writer's "jpg"; a name with no extension, or an
    // unknown one, gives empty.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageWriter::supportedImageFormats().contains(suffix))
        return suffix;
    return {};
}

} // namespace

void App::CopyWebCam(const QImage &p)
{
    // A null picture leaves the clipboard as it was; otherwise the clipboard takes the new data,
    // whose PNG encoding starts as it is made.
    if (!p.isNull())
        QGuiApplication::clipboard()->setMimeData(new ClipboardPicture(p));
}

QString App::pictureTooLargeText(PictureCommand command)
{
    switch (command) {
    case PictureCommand::Copy:
        return tr("This picture is too large to be copied.");
    case PictureCommand::Export:
        return tr("This picture is too large to be exported.");
    case PictureCommand::Print:
        return tr("This picture is too large to be printed.");
    case PictureCommand::Enlarge:
        return tr("This picture is too large to be shown larger.");
    }
    return {};
}

qint64 App::pictureCommandStarts(PictureCommand command, const QSize &size, QImage::Format format)
{
    // At least four bytes a pixel whatever the format: a 4000×3000 RGB888 picture (three bytes)
    // counts 4000·3000·4 = 48,000,000 bytes, so Export and Print return 96,000,000.
    const qint64 pictureBytes = qint64(size.width()) * size.height() * std::max(QImage::toPixelFormat(format).bitsPerPixel() / 8, 4);
    switch (command) {
    case PictureCommand::Copy:
        // The program's own earlier picture is cleared from the clipboard first, which stops its
        // encoding before the new copy's room is counted.
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            if (qobject_cast<const ClipboardPicture *>(clipboard->mimeData()))
                clipboard->clear();
        }
        // Copy counts only the most bytes the PNG can take, not the picture itself.
        return ClipboardPicture::mostPngBytes(size, format);
    case PictureCommand::Export:
    case PictureCommand::Print:
        // The file or page made whole in memory, and a copy of the picture in the form
        // its writer takes.
        return 2 * pictureBytes;
    case PictureCommand::Enlarge:
        break;
    }
    return 0;
}

// Enlarge has no action here; it only has its size check and its text.
void App::runPictureCommand(PictureCommand command, const QImage &p, QWidget *parent, const QString &proposedName)
{
    switch (command) {
    case PictureCommand::Copy:
        CopyWebCam(p);
        break;
    case PictureCommand::Export:
        ExportWebCam(p, parent, proposedName);
        break;
    case PictureCommand::Print:
        PrintWebCam(p, parent);
        break;
    case PictureCommand::Enlarge:
        break;
    }
}

bool App::ExportWebCam(const QImage &p, QWidget *parent, const QString &proposedName)
{
    if (p.isNull())
        return false;
    // The user may type another extension; the writer follows what the name ends in, not the
    // filter chosen.
    const QString name = (proposedName.isEmpty() ? tr("WebCam") : proposedName) + QStringLiteral(".png");
    const QString path = Runtime::DialogSeam::getSaveFileName(
        parent, tr("Export Picture"), ChooserFolder::proposedPath(ChooserFolder::Kind::Picture, name),
        tr("Pictures (*.png *.jpg *.jpeg *.bmp *.tif *.tiff);;All Files (*)"));
    if (path.isEmpty())
        return false;
    // The folder is remembered before the write, so the next chooser opens there even when this
    // one fails.
    ChooserFolder::remember(ChooserFolder::Kind::Picture, path);
    QString error;
    const QByteArray format = formatFor(path);
    if (format.isEmpty()) {
        error = tr("its extension names no kind of picture that can be written (such as .png or .jpg).");
    } else {
        // The whole picture is encoded in memory first, so an encoder failure touches no file on
        // disk.
        QBuffer encoded;
        encoded.open(QIODevice::WriteOnly);
        QImageWriter writer(&encoded, format);
        if (!writer.write(p)) {
            error = writer.errorString();
        } else {
            // Whole or not at all, and a failure leaves a file of that name as it was. The
            // folder is the user's choice, where no launch looks for leftovers: a new file
            // comes into place under its own name, so a kill leaves nothing beside it.
            const Runtime::WriteResult written = Runtime::writeFileAtomically(
                path, encoded.data(), Runtime::FileAccess::Default, Runtime::NewFile::Linked);
            if (written)
                return true;
            error = written.reason();
        }
    }
    // The reason is logged as it came; a writer that gave no reason gets a general one for the
    // user.
    qWarning("Cannot export the picture to %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    if (error.isEmpty())
        error = tr("the file could not be written.");
    tellFailure(parent, "ExportError", tr("Export Picture"),
                tr("The picture could not be saved as \"%1\": %2").arg(QFileInfo(path).fileName(), error));
    return false;
}

void App::PrintWebCam(const QImage &p, QWidget *parent)
{
    if (p.isNull())
        return;
    // The page layout comes from the kept setup, so the print dialog opens with the paper and
    // margins last chosen in Page Setup.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(PrintLayout::decode(keptPageSetup()));
    {
        // The dialog lives in its own scope and is gone before painting begins; a cancelled dialog
        // prints nothing.
        QPrintDialog dialog(&printer, parent);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        if (Runtime::DialogSeam::showModal(dialog) != QDialog::Accepted)
            return;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        qWarning("Cannot print the picture on %s", qUtf8Printable(printer.printerName()));
        tellFailure(parent, "PrintError", tr("Print"), tr("The picture could not be printed."));
        return;
    }
    // The surface is measured in points; one picture pixel takes one point.
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    // The paint area in points, the same unit as the scaled painter, so the picture is centred on
    // what can be printed.
    const QSizeF surface = printer.pageLayout().paintRect(QPageLayout::Point).size();
    painter.drawImage(PrintLayout::centredOrigin(surface, p.size()), p);
    painter.end();
}

// Always returns false; the setup is kept in memory as its encoded text.
bool App::_FilePageSetup_Action()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(PrintLayout::decode(keptPageSetup()));
    QPageSetupDialog dialog(&printer, dialogParent());
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    // A cancelled setup leaves the kept one exactly as it was.
    if (Runtime::DialogSeam::showModal(dialog) == QDialog::Accepted)
        pageSettings = PrintLayout::encode(printer.pageLayout());
    return false;
}
