/*
 * Finds barcodes in camera frames, images and files with ZXing. Every route ends in read(): a
 * frame whose pixel layout ZXing understands is read in place, and everything else becomes a
 * QImage that decodeImage flattens or shrinks first. CodeDecoder moves this work to a worker
 * object on a shared low-priority thread and gets the results back as queued signals. It has one
 * picture in work and at most one waiting, so a fast camera cannot build up a backlog; files are
 * queued separately and are not dropped.
 */
#include "core/code_scanning.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <QCoreApplication>
#include <QImageReader>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <exception>
#include <vector>

Q_LOGGING_CATEGORY(lcVelquinCamera, "velquin.camera")

namespace {

ZXing::DecodeHints decodeHints()
{
    using F = ZXing::BarcodeFormat;
    ZXing::DecodeHints hints;
    hints.setFormats(F::QRCode | F::DataMatrix | F::Aztec | F::PDF417 | F::Code128 | F::Code39 | F::Code93 |
                     F::EAN8 | F::EAN13 | F::UPCA | F::UPCE | F::ITF | F::Codabar);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    hints.setTryDownscale(true);
    return hints;
}

// The view only points at the caller's pixels, so they must stay mapped or allocated until this
// returns. An exception is logged and ends the reading with the codes gathered so far.
QList<DecodedCode> read(const ZXing::ImageView &view)
{
    QList<DecodedCode> codes;
    try {
        // Built once, on the first call, and shared by later ones.
        static const ZXing::DecodeHints hints = decodeHints();
        for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
            if (!result.isValid()) continue;
            const ZXing::ByteArray &bytes = result.bytes();
            const std::string raw(bytes.begin(), bytes.end());
            const bool binary = result.contentType() == ZXing::ContentType::Binary;
            codes.append({CodeScanning::codeText(result.text(), raw, binary),
                          QString::fromLatin1(ZXing::ToString(result.format()))});
        }
    } catch (const std::exception &error) {
        // A picture the decoder chokes on is a picture without codes, not a reason to stop scanning.
        qCWarning(lcVelquinCamera) << "Decoding failed:" << error.what();
    }
    return codes;
}

// Transparent pixels are black once the alpha is dropped; codes saved with a transparent background
// must read as dark modules on white.
QImage flattened(const QImage &image)
{
    if (!image.hasAlphaChannel()) return image;
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    return opaque;
}

// A picture too large to decode whole, averaged down to luminance a band of rows at a time: never more
// than the small result and one band are held besides the picture itself.
QImage shrunkToLuminance(const QImage &image)
{
    // Rounded up so that the result fits kMaxSide: a side 2.5 times the limit gives factor 3, and
    // so a result of about 0.83 times the limit. Rounding down would give 2 and leave it too
    // large.
    const int factor =
        (std::max(image.width(), image.height()) + CodeScanning::kMaxSide - 1) / CodeScanning::kMaxSide;
    // Whole blocks only: up to factor - 1 columns and rows at the right and bottom edges are left
    // out. A picture narrower than the factor would have no blocks, and the null result is caught
    // below.
    const int width = image.width() / factor, height = image.height() / factor;
    QImage result(width, height, QImage::Format_Grayscale8);
    if (result.isNull()) return {};
    std::vector<int> sums(size_t(width), 0);
    for (int row = 0; row < height; ++row) {
        // Flattening comes before the grey conversion, so transparent pixels count as white in the
        // averages.
        const QImage band = flattened(image.copy(0, row * factor, width * factor, factor))
                                .convertToFormat(QImage::Format_Grayscale8);
        if (band.isNull()) return {};
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y < factor; ++y) {
            const uchar *line = band.constScanLine(y);
            for (int x = 0; x < width * factor; ++x)
                sums[size_t(x / factor)] += line[x];
        }
        uchar *out = result.scanLine(row);
        // Each sum covers factor × factor pixels, so the mean stays within a byte: with factor 3,
        // nine white pixels add up to 2295, and 2295 / 9 = 255.
        for (int x = 0; x < width; ++x)
            out[x] = uchar(sums[size_t(x)] / (factor * factor));
    }
    return result;
}

// How ZXing can read plane 0 of a camera frame in place: the luminance byte of YUV frames, or the
// channels of RGB ones.
struct FrameLayout {
    // The offset is the first byte ZXing reads in a row, and pixelStride the distance in bytes
    // from one pixel to the next.
    ZXing::ImageFormat format = ZXing::ImageFormat::Lum;
    int offset = 0;
    int pixelStride = 1;
};

// Formats without an entry give nullopt, which sends the frame through QVideoFrame::toImage
// instead.
std::optional<FrameLayout> frameLayout(QVideoFrameFormat::PixelFormat format)
{
    using Z = ZXing::ImageFormat;
    switch (format) {
    // These formats keep luminance alone in plane 0, one byte per pixel; the colour planes are not
    // needed.
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_IMC1:
    case QVideoFrameFormat::Format_IMC2:
    case QVideoFrameFormat::Format_IMC3:
    case QVideoFrameFormat::Format_IMC4:
    case QVideoFrameFormat::Format_Y8:
        return FrameLayout{Z::Lum, 0, 1};
    // Packed 4:2:2 alternates luminance and colour bytes. YUYV has luminance at bytes 0, 2, 4 and
    // UYVY at 1, 3, 5, hence the same stride with a different offset.
    case QVideoFrameFormat::Format_YUYV:
        return FrameLayout{Z::Lum, 0, 2};
    case QVideoFrameFormat::Format_UYVY:
        return FrameLayout{Z::Lum, 1, 2};
    // Alpha comes first in each four-byte pixel, so luminance is at byte 1.
    case QVideoFrameFormat::Format_AYUV:
    case QVideoFrameFormat::Format_AYUV_Premultiplied:
        return FrameLayout{Z::Lum, 1, 4};
    // 16-bit little-endian samples: the high byte holds the top eight bits.
    case QVideoFrameFormat::Format_Y16:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
        return FrameLayout{Z::Lum, 1, 2};
    // The names give the byte order.
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return FrameLayout{Z::BGRX, 0, 4};
    case QVideoFrameFormat::Format_ARGB8888:
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return FrameLayout{Z::XRGB, 0, 4};
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return FrameLayout{Z::RGBX, 0, 4};
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return FrameLayout{Z::XBGR, 0, 4};
    default:
        return std::nullopt;
    }
}

} // namespace

// Binary content is taken from the raw bytes instead of ZXing's text, but is still read as UTF-8,
// so invalid sequences turn into replacement characters. The explicit size keeps embedded zero
// bytes.
QString CodeScanning::codeText(const std::string &utf8Text, const std::string &rawBytes, bool binary)
{
    const std::string &source = binary ? rawBytes : utf8Text;
    return QString::fromUtf8(source.data(), qsizetype(source.size()));
}

QList<DecodedCode> CodeScanning::decodeImage(const QImage &input)
{
    if (input.isNull()) return {};
    // The oversized route flattens band by band itself, so both branches give a picture without
    // alpha.
    QImage image =
        std::max(input.width(), input.height()) > kMaxSide ? shrunkToLuminance(input) : flattened(input);

    ZXing::ImageFormat format = ZXing::ImageFormat::None;
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        format = ZXing::ImageFormat::Lum;
        break;
    case QImage::Format_RGB32:
        // RGB32 is a 32-bit number 0xffRRGGBB, so its byte order in memory follows the machine: B,
        // G, R, X on little-endian.
        format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ZXing::ImageFormat::BGRX
                                                               : ZXing::ImageFormat::XRGB;
        break;
    case QImage::Format_RGBX8888:
        format = ZXing::ImageFormat::RGBX;
        break;
    case QImage::Format_RGB888:
        format = ZXing::ImageFormat::RGB;
        break;
    case QImage::Format_BGR888:
        format = ZXing::ImageFormat::BGR;
        break;
    default:
        image = image.convertToFormat(QImage::Format_Grayscale8);
        format = ZXing::ImageFormat::Lum;
        break;
    }
    // A failed shrink or conversion ends up here as a null image, since a null image also passes
    // through the default case.
    if (image.isNull()) return {};
    // The line length is passed on because QImage pads rows to four bytes: a grey picture 10
    // pixels wide uses 12 bytes per row.
    return read(ZXing::ImageView(image.constBits(), image.width(), image.height(), format,
                                 int(image.bytesPerLine())));
}

QList<DecodedCode> CodeScanning::decodeFrame(const QVideoFrame &input)
{
    if (!input.isValid()) return {};
    const auto layout = frameLayout(input.pixelFormat());
    const bool oversized = std::max(input.width(), input.height()) > kMaxSide;
    // Mapping needs a non-const frame, so a copy of the handle is mapped.
    QVideoFrame frame(input);
    if (layout && !oversized && frame.map(QVideoFrame::ReadOnly)) {
        const int stride = frame.bytesPerLine(0);
        const int bytesRead = layout->format == ZXing::ImageFormat::Lum ? 1 : layout->pixelStride;
        // The last row need not be padded to the full stride, so only its bytes up to the last one
        // read are counted. A 640 × 480 YUYV frame with stride 1280 needs 1280 × 479 + 0 + 2 × 639
        // + 1 = 614399 bytes. A smaller mapping is not read and gives no codes.
        const qsizetype needed = qsizetype(stride) * (frame.height() - 1) + layout->offset +
                                 qsizetype(layout->pixelStride) * (frame.width() - 1) + bytesRead;
        QList<DecodedCode> codes;
        if (frame.bits(0) && frame.width() > 0 && frame.height() > 0 && frame.mappedBytes(0) >= needed) {
            codes = read(ZXing::ImageView(frame.bits(0) + layout->offset, frame.width(), frame.height(),
                                          layout->format, stride, layout->pixelStride));
        }
        frame.unmap();
        return codes;
    }
    return decodeImage(input.toImage());
}

FileDecodeResult CodeScanning::decodeFile(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Some formats cannot tell their size before decoding; the picture is then read whole and
    // decodeImage shrinks it. Since both sides get the same limit, a later rotation by the auto
    // transform does not matter.
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > kMaxSide)
        reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        qCInfo(lcVelquinCamera) << "Cannot read image" << path << reader.errorString();
        return {{}, QStringLiteral("Could not read the image: %1").arg(reader.errorString())};
    }
    return {decodeImage(image), {}};
}

// Lives on the decoding thread; each CodeDecoder has one.
class CodeDecoderWorker : public QObject {
    Q_OBJECT
public:
    void decodeFrame(const QVideoFrame &frame, const QImage &image)
    {
        emit frameDone(frame.isValid() ? CodeScanning::decodeFrame(frame) : CodeScanning::decodeImage(image));
    }
    void decodeFile(const QString &path)
    {
        FileDecodeResult result;
        // An exception must not leave a slot on the decoding thread, and the caller still needs a
        // fileDone for this path.
        try {
            result = CodeScanning::decodeFile(path);
        } catch (const std::exception &error) {
            result.error =
                QStringLiteral("Could not read the image: %1").arg(QString::fromLocal8Bit(error.what()));
        }
        emit fileDone(path, result);
    }

signals:
    void frameDone(const QList<DecodedCode> &codes);
    void fileDone(const QString &path, const FileDecodeResult &result);
};

namespace {

// One decoding thread for the process, stopped (after its current picture) when the application ends.
QThread *s_decoderThread = nullptr;

// quit() takes effect once the thread is back in its event loop, so wait() lasts as long as the
// decode in progress. The thread must have ended before it is deleted.
void stopDecoderThread()
{
    if (!s_decoderThread) return;
    s_decoderThread->quit();
    s_decoderThread->wait();
    delete s_decoderThread;
    s_decoderThread = nullptr;
}

// Started on first use. The pointer has no lock, so decoders must be created on one thread.
QThread *decoderThread()
{
    if (!s_decoderThread) {
        s_decoderThread = new QThread;
        s_decoderThread->setObjectName(QStringLiteral("velquin-code-decoder"));
        s_decoderThread->start(QThread::LowPriority);
        qAddPostRoutine(stopDecoderThread);
    }
    return s_decoderThread;
}

} // namespace

CodeDecoder::CodeDecoder(QObject *parent) : QObject(parent)
{
    // Created without a parent, because moveToThread refuses an object that has one. As the worker
    // then lives on another thread, its signals arrive queued on the decoder's own thread, and
    // m_busy and m_waiting are touched only there.
    auto *worker = new CodeDecoderWorker;
    worker->moveToThread(decoderThread());
    m_worker = worker;
    connect(worker, &CodeDecoderWorker::frameDone, this, &CodeDecoder::onFrameDone);
    connect(worker, &CodeDecoderWorker::fileDone, this, &CodeDecoder::fileDecoded);
}

CodeDecoder::~CodeDecoder()
{
    // The worker may be inside a decode: it goes once that is over, and its result goes nowhere.
    if (m_worker) m_worker->deleteLater();
}

void CodeDecoder::submitFrame(const QVideoFrame &frame)
{
    if (!frame.isValid()) return;
    if (m_busy) {
        // A picture still waiting is replaced by the newer one and counted as dropped; the one
        // being decoded is left alone.
        if (m_waiting) ++m_dropped;
        m_waiting.emplace(frame, QImage());
        return;
    }
    m_busy = true;
    QPointer<CodeDecoderWorker> worker = m_worker;
    // The worker is the call's context object, so the call is discarded if the worker is deleted
    // first.
    QMetaObject::invokeMethod(
        worker, [worker, frame] { worker->decodeFrame(frame, {}); }, Qt::QueuedConnection);
}

void CodeDecoder::submitImage(const QImage &image)
{
    if (image.isNull()) return;
    if (m_busy) {
        if (m_waiting) ++m_dropped;
        m_waiting.emplace(QVideoFrame(), image);
        return;
    }
    m_busy = true;
    QPointer<CodeDecoderWorker> worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, image] { worker->decodeFrame({}, image); }, Qt::QueuedConnection);
}

// Does not look at m_busy: each file is queued on the decoding thread, behind whatever was posted
// there before it.
void CodeDecoder::decodeFile(const QString &path)
{
    QPointer<CodeDecoderWorker> worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, path] { worker->decodeFile(path); }, Qt::QueuedConnection);
}

void CodeDecoder::onFrameDone(const QList<DecodedCode> &codes)
{
    // Cleared first, or the submit below would only put the picture back into m_waiting.
    m_busy = false;
    if (m_waiting) {
        // Moved out before the submit, leaving the slot free. Just one of the pair is filled, and
        // its validity tells which submit it came from.
        auto [frame, image] = std::move(*m_waiting);
        m_waiting.reset();
        if (frame.isValid())
            submitFrame(frame);
        else
            submitImage(image);
    }
    // Sent after the waiting picture has been started, so a picture submitted by a receiver queues
    // behind it.
    emit frameDecoded(codes);
}

#include "code_scanning.moc"
