/*
 * Turns text into barcode images with ZXing and places them on larger backgrounds, so that
 * decoders can be tested without picture files. The camera picture builds on the plain rendering,
 * and textsOf() reduces decoder results to strings that compare easily.
 */
#include "support/code_pictures.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

QImage CodePictures::render(ZXing::BarcodeFormat format, const std::string &text, int width, int height,
                            ZXing::CharacterSet encoding)
{
    ZXing::MultiFormatWriter writer(format);
    writer.setMargin(16);
    if (encoding != ZXing::CharacterSet::Unknown) writer.setEncoding(encoding);
    const ZXing::BitMatrix matrix = writer.encode(text, width, height);
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        // QImage pads rows to a multiple of four bytes, so a width of 221 takes 224; each row is
        // therefore addressed through scanLine().
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x)
            line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

QImage CodePictures::onCanvas(const QImage &code, QSize canvas, QPoint at, QImage::Format format)
{
    QImage image(canvas, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(at, code);
    return image;
}

QImage CodePictures::cameraPicture(const QString &text, QSize size)
{
    const QImage code = render(ZXing::BarcodeFormat::QRCode, text.toStdString(), 220, 220);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor("#8a8f93"));
    QPainter painter(&picture);
    // Integer halves centre the code: one of 220 by 220 in a 640 by 480 picture lands at (210,
    // 130).
    painter.drawImage((size.width() - code.width()) / 2, (size.height() - code.height()) / 2, code);
    return picture;
}

QStringList CodePictures::textsOf(const QList<DecodedCode> &codes)
{
    QStringList texts;
    for (const DecodedCode &code : codes)
        texts << code.text;
    return texts;
}
