#pragma once

#define ZX_USE_UTF8
#include <ZXing/BarcodeFormat.h>
#include <ZXing/CharacterSet.h>

#include "core/code_scanning.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <string>

// Pictures of codes made with ZXing's writer, as printed labels and camera pictures look.
namespace CodePictures {

// Black modules on white with a quiet zone; `width` and `height` are the least size wanted.
QImage render(ZXing::BarcodeFormat format, const std::string &text, int width, int height,
              ZXing::CharacterSet encoding = ZXing::CharacterSet::Unknown);
// The picture placed on a larger white one.
QImage onCanvas(const QImage &code, QSize canvas, QPoint at, QImage::Format format = QImage::Format_RGB32);
// A camera picture: a QR code of the text on a white label, centred on a grey background.
QImage cameraPicture(const QString &text, QSize size = {640, 480});
// The texts a decoder read from pictures like these, in its order.
QStringList textsOf(const QList<DecodedCode> &codes);

} // namespace CodePictures
