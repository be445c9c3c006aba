#pragma once

#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoFrame>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcVelquinCamera)

// One QR code or barcode found in a picture.
struct DecodedCode {
    QString text;
    QString format; // ZXing's name: "QRCode", "EAN-13", "Code128", …

    bool operator==(const DecodedCode &other) const = default;
};

// What reading an image file gave: the codes in it, or why the file could not be read.
struct FileDecodeResult {
    QList<DecodedCode> codes;
    QString error;
};

// Finds the codes in pictures. Synchronous and thread-safe; CodeDecoder runs it off the UI thread.
namespace CodeScanning {

// Pictures larger than this on their long side are scaled down first: a phone photo still reads, and
// a giant image cannot make the decoder allocate several times its size.
inline constexpr int kMaxSide = 4096;

// Every code in the picture, in the order the decoder reports them.
QList<DecodedCode> decodeImage(const QImage &image);
// A camera frame: YUV frames are read straight from their luminance plane, others through QImage.
QList<DecodedCode> decodeFrame(const QVideoFrame &frame);
// An image file (PNG, JPEG, …), turned upright by its orientation tag and scaled down when huge.
FileDecodeResult decodeFile(const QString &path);

// The text of a code whose content ZXing gives as raw bytes or as text. Bytes that are not UTF-8
// become replacement characters instead of being dropped.
QString codeText(const std::string &utf8Text, const std::string &rawBytes, bool binary);

} // namespace CodeScanning

class CodeDecoderWorker;

// Decodes camera frames and image files on a worker thread and reports back on the thread that owns
// it. While a frame is being decoded, newer frames replace the one waiting (latest wins), so a fast
// camera never builds up a queue. Image files are never dropped.
class CodeDecoder : public QObject {
    Q_OBJECT
public:
    explicit CodeDecoder(QObject *parent = nullptr);
    ~CodeDecoder() override;

    void submitFrame(const QVideoFrame &frame);
    void submitImage(const QImage &image);
    void decodeFile(const QString &path);

    bool isBusy() const { return m_busy; }
    // Frames replaced while waiting, since construction.
    int droppedFrames() const { return m_dropped; }

signals:
    // After every decoded frame, with the codes found (often none).
    void frameDecoded(const QList<DecodedCode> &codes);
    void fileDecoded(const QString &path, const FileDecodeResult &result);

    // To the worker.
    void frameQueued(const QVideoFrame &frame, const QImage &image);
    void fileQueued(const QString &path);

private:
    void onFrameDone(const QList<DecodedCode> &codes);

    QPointer<CodeDecoderWorker> m_worker;
    bool m_busy = false;
    std::optional<std::pair<QVideoFrame, QImage>> m_waiting;
    int m_dropped = 0;
};

Q_DECLARE_METATYPE(DecodedCode)
Q_DECLARE_METATYPE(FileDecodeResult)
