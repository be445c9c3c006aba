/*
 * Draws barcodes in memory, hands them to CodeScanning as images, video frames, files or raw
 * bytes, and compares the texts that come back. Most tests follow one path: render() draws a code,
 * onCanvas() sets it on a larger picture, a decode call reads it, and textsOf() strips the results
 * down to their texts. Other inputs hold no code or cannot be read; they must give an empty list
 * and, for files, an error text. The test class keeps no fields, so the tests depend on no order
 * among themselves.
 */
#include "core/code_scanning.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <QtTest>

using CodePictures::onCanvas;
using CodePictures::render;
using CodePictures::textsOf;
using ZXing::BarcodeFormat;

// Lets the two enums serve as column types in the data tables and be fetched again with QFETCH.
Q_DECLARE_METATYPE(BarcodeFormat)
Q_DECLARE_METATYPE(QVideoFrameFormat::PixelFormat)

// Turning pictures, camera frames and image files into code texts.
class TestCodeScanning : public QObject {
    Q_OBJECT

private slots:
    // The text column goes to the writer and expectedText is what the reader must return. They
    // differ where the symbology adds a check digit or drops its start and stop characters.
    void decodesEveryFormat_data()
    {
        QTest::addColumn<BarcodeFormat>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<QString>("formatName");
        // Matrix codes get a square, while linear codes need width for their bars and little
        // height.
        const QSize square(240, 240), wide(420, 120);
        auto row = [&](const char *tag, BarcodeFormat format, const QString &text, QSize size, int rotation,
                       qreal scale, const QString &expected, const char *name) {
            QTest::newRow(tag) << format << text << size << rotation << scale << expected << QString(name);
        };
        row("qr", BarcodeFormat::QRCode, "ASSET-000123", square, 0, 1, "ASSET-000123", "QRCode");
        row("qr space code", BarcodeFormat::QRCode, "velquin://space/sp-42", square, 0, 1,
            "velquin://space/sp-42", "QRCode");
        row("qr rotated 90", BarcodeFormat::QRCode, "ASSET-000123", square, 90, 1, "ASSET-000123", "QRCode");
        row("qr tilted 30", BarcodeFormat::QRCode, "ASSET-000123", square, 30, 1, "ASSET-000123", "QRCode");
        row("qr small and scaled up", BarcodeFormat::QRCode, "ASSET-000123", QSize(60, 60), 0, 3.5,
            "ASSET-000123", "QRCode");
        row("qr utf-8 text", BarcodeFormat::QRCode, "Zürich – 東京 №5", square, 0, 1, "Zürich – 東京 №5",
            "QRCode");
        row("data matrix", BarcodeFormat::DataMatrix, "DM-778899", square, 0, 1, "DM-778899", "DataMatrix");
        row("data matrix rotated 180", BarcodeFormat::DataMatrix, "DM-778899", square, 180, 1, "DM-778899",
            "DataMatrix");
        row("aztec", BarcodeFormat::Aztec, "AZTEC-4711", square, 0, 1, "AZTEC-4711", "Aztec");
        row("pdf417", BarcodeFormat::PDF417, "PDF-417-CODE", QSize(400, 160), 0, 1, "PDF-417-CODE", "PDF417");
        row("code 128", BarcodeFormat::Code128, "A-12345-z", wide, 0, 1, "A-12345-z", "Code128");
        row("code 128 rotated 90", BarcodeFormat::Code128, "A-12345-z", wide, 90, 1, "A-12345-z", "Code128");
        row("code 128 upside down", BarcodeFormat::Code128, "A-12345-z", wide, 180, 1, "A-12345-z",
            "Code128");
        row("code 39", BarcodeFormat::Code39, "CODE39-42", wide, 0, 1, "CODE39-42", "Code39");
        row("code 93", BarcodeFormat::Code93, "CODE93-42", wide, 0, 1, "CODE93-42", "Code93");
        // The writer adds the check digit. Weighted 3, 1, 3 and so on from the left, 9638507 sums
        // to 27+6+9+8+15+0+21 = 86, and 4 more reach 90, hence 96385074.
        row("ean-8", BarcodeFormat::EAN8, "9638507", wide, 0, 1, "96385074", "EAN-8");
        // Twelve digits go in and thirteen come out. With weights 1, 3, 1, 3 the sum is 89, so the
        // check digit is 1.
        row("ean-13", BarcodeFormat::EAN13, "400638133393", wide, 0, 1, "4006381333931", "EAN-13");
        row("upc-a", BarcodeFormat::UPCA, "03600029145", wide, 0, 1, "036000291452", "UPC-A");
        // The check digit belongs to the expanded UPC-A number. 0123456 expands to 01234500006,
        // whose weighted sum is 3×12 + 9 = 45, so 5 is appended.
        row("upc-e", BarcodeFormat::UPCE, "0123456", wide, 0, 1, "01234565", "UPC-E");
        // Interleaved 2 of 5 encodes digits in pairs, so the count must be even. These fourteen
        // digits come back as they went in, with nothing appended.
        row("itf", BarcodeFormat::ITF, "00012345678905", wide, 0, 1, "00012345678905", "ITF");
        // A and B are the start and stop characters of Codabar; they frame the digits and are not
        // part of the result.
        row("codabar", BarcodeFormat::Codabar, "A40156B", wide, 0, 1, "40156", "Codabar");
    }

    void decodesEveryFormat()
    {
        QFETCH(BarcodeFormat, format);
        QFETCH(QString, text);
        QFETCH(QSize, size);
        QFETCH(int, rotation);
        QFETCH(qreal, scale);
        QFETCH(QString, expectedText);
        QFETCH(QString, formatName);
        // Text beyond Latin-1 needs the UTF-8 marker in the code.
        const bool latin1 = QString::fromLatin1(text.toLatin1()) == text;
        // latin1 is true when the round trip changes nothing. "ASSET-000123" survives it, while
        // the Japanese characters come back as question marks, so that row is written with the
        // UTF-8 marker.
        QImage code = render(format, text.toStdString(), size.width(), size.height(),
                             latin1 ? ZXing::CharacterSet::Unknown : ZXing::CharacterSet::UTF8);
        // Enlarged without smoothing, so the modules keep hard edges: 60 × 60 times 3.5 gives 210
        // × 210.
        if (scale != 1) code = code.scaled(code.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation);
        // Turning by 30 degrees enlarges the bounding box, from 240 to about 328 pixels a side for
        // a full-size square. The canvas below is therefore sized from the code after scaling and
        // rotation.
        if (rotation) code = code.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
        // Off centre on a larger picture, as a camera would see it.
        const QImage picture = onCanvas(code, code.size() + QSize(200, 160), QPoint(130, 40));

        const QList<DecodedCode> codes = CodeScanning::decodeImage(picture);
        // Exactly one result: reading the same code twice would fail here too. A mismatch also
        // ends the test before first() is called on an empty list.
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.first().text, expectedText);
        QCOMPARE(codes.first().format, formatName);
    }

    void findsNothingWhereThereIsNoCode_data()
    {
        QTest::addColumn<QImage>("image");
        QImage white(640, 480, QImage::Format_RGB32);
        white.fill(Qt::white);
        QImage noise(320, 240, QImage::Format_Grayscale8);
        // The noise differs on each run, so the test is not tied to one particular pattern.
        auto *random = QRandomGenerator::global();
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.scanLine(y)[x] = uchar(random->bounded(256));
        }
        // The null image has no pixels at all, unlike the one-pixel image below, which is valid
        // but far too small for a code.
        QTest::newRow("null") << QImage();
        QTest::newRow("blank") << white;
        QTest::newRow("noise") << noise;
        QTest::newRow("one pixel") << QImage(1, 1, QImage::Format_RGB32);
    }

    void findsNothingWhereThereIsNoCode()
    {
        QFETCH(QImage, image);
        QVERIFY(CodeScanning::decodeImage(image).isEmpty());
    }

    void readsEveryCodeInThePicture()
    {
        const QImage left = render(BarcodeFormat::QRCode, "LEFT-1", 200, 200);
        const QImage right = render(BarcodeFormat::QRCode, "RIGHT-2", 200, 200);
        // The left code covers x from 20 to 220 and the right one from 320 to 520, which leaves
        // 100 pixels of white between them.
        QImage picture = onCanvas(left, QSize(560, 300), QPoint(20, 40));
        // The temporary painter is destroyed at the end of this statement, so drawing has finished
        // before the picture is read.
        QPainter(&picture).drawImage(QPoint(320, 60), right);

        QStringList texts = textsOf(CodeScanning::decodeImage(picture));
        // Sorted because the test does not depend on the order in which the codes are found.
        texts.sort();
        QCOMPARE(texts, QStringList({"LEFT-1", "RIGHT-2"}));
    }

    // Bytes that are not UTF-8 must not be lost or crash anything: they come out as replacement
    // characters around the readable parts.
    void binaryPayloadBecomesReplacementCharacters()
    {
        // The literal is split after \x80 because a hex escape would otherwise swallow the C and D
        // that follow as further hex digits. The length counts all eight bytes: A, B, three stray
        // ones, C, D and a lone lead byte.
        const QByteArray bytes("AB\xff\xfe\x80"
                               "CD\xc3",
                               8);
        // The writer takes UTF-8 and writes each character's code as one byte.
        const std::string latin1 = QString::fromLatin1(bytes).toStdString();
        // Byte 0xFF, for example, is the character U+00FF and takes two bytes in the string; the
        // writer turns it back into the single byte 0xFF inside the code.
        const QImage code = render(BarcodeFormat::QRCode, latin1, 240, 240, ZXing::CharacterSet::BINARY);
        const QList<DecodedCode> codes = CodeScanning::decodeImage(onCanvas(code, QSize(300, 300), {30, 30}));
        QCOMPARE(codes.size(), 1);
        const QString text = codes.first().text;
        // Fixes the readable parts and at least one replacement character, but not how many of
        // them stand in for the bad bytes.
        QVERIFY2(text.startsWith("AB") && text.contains("CD"), qPrintable(text));
        QVERIFY2(text.contains(QChar::ReplacementCharacter), qPrintable(text));
    }

    void codeTextKeepsWhatIsReadable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 text") << QByteArray("Caf\xc3\xa9") << false << QString("Café");
        QTest::newRow("binary, valid utf-8") << QByteArray("Caf\xc3\xa9") << true << QString("Café");
        QTest::newRow("binary, stray byte") << QByteArray("A\xff"
                                                          "B")
                                            << true << QString("A") + QChar::ReplacementCharacter + "B";
        // 0xE2 opens a three-byte sequence whose last byte is missing. Each of the two leftover
        // bytes becomes a replacement character of its own.
        QTest::newRow("binary, cut sequence")
            << QByteArray("AB\xe2\x82") << true
            << QString("AB") + QChar::ReplacementCharacter + QChar::ReplacementCharacter;
        // The explicit length of 3 is needed on both sides, since otherwise the text would end at
        // the zero byte.
        QTest::newRow("binary, embedded nul")
            << QByteArray("A\0B", 3) << true << QString::fromUtf8("A\0B", 3);
    }

    void codeTextKeepsWhatIsReadable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, binary);
        QFETCH(QString, expected);
        // The argument that does not count is a decoy. Binary rows pass "unused" as text, which
        // would show up in the result if it were read, and text rows pass empty bytes.
        const std::string raw = bytes.toStdString();
        // The text form only counts for text content, the bytes only for binary content.
        const QString text =
            CodeScanning::codeText(binary ? std::string("unused") : raw, binary ? raw : "", binary);
        QCOMPARE(text, expected);
    }

    void readsEveryPictureFormat_data()
    {
        QTest::addColumn<QImage>("image");
        // One picture serves all rows, so a failing row points to its pixel format and not to the
        // code.
        const QImage code = render(BarcodeFormat::QRCode, "FORMAT-CHECK", 200, 200);
        const QImage picture = onCanvas(code, QSize(260, 260), QPoint(30, 30));
        // A label saved with a transparent background: the dark modules alone are opaque.
        QImage transparent(picture.size(), QImage::Format_ARGB32);
        // Light pixels become black with alpha 0 and dark ones black with alpha 255. The colour is
        // the same everywhere, so a reader that dropped the alpha channel would see a solid black
        // picture.
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                transparent.setPixel(
                    x, y, qGray(picture.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
        }
        QTest::newRow("rgb32") << picture;
        QTest::newRow("grayscale8") << picture.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("grayscale16") << picture.convertToFormat(QImage::Format_Grayscale16);
        QTest::newRow("rgb888") << picture.convertToFormat(QImage::Format_RGB888);
        QTest::newRow("bgr888") << picture.convertToFormat(QImage::Format_BGR888);
        QTest::newRow("rgbx8888") << picture.convertToFormat(QImage::Format_RGBX8888);
        QTest::newRow("rgba8888") << picture.convertToFormat(QImage::Format_RGBA8888);
        // Mono packs eight pixels into a byte and Indexed8 stores palette positions, so neither
        // can be read as one brightness value per byte.
        QTest::newRow("mono") << picture.convertToFormat(QImage::Format_Mono);
        QTest::newRow("indexed8") << picture.convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("rgb16") << picture.convertToFormat(QImage::Format_RGB16);
        QTest::newRow("transparent background") << transparent;
        QTest::newRow("transparent, premultiplied")
            << transparent.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    void readsEveryPictureFormat()
    {
        QFETCH(QImage, image);
        QCOMPARE(textsOf(CodeScanning::decodeImage(image)), QStringList{"FORMAT-CHECK"});
    }

    void readsCameraFrames_data()
    {
        QTest::addColumn<QVideoFrameFormat::PixelFormat>("pixelFormat");
        // The layouts place brightness differently: mixed into the colours in BGRA, in a plane of
        // its own in NV12 and YUV420P, and in the even bytes of YUYV but the odd bytes of UYVY.
        QTest::newRow("bgra8888") << QVideoFrameFormat::Format_BGRA8888;
        QTest::newRow("nv12") << QVideoFrameFormat::Format_NV12;
        QTest::newRow("yuv420p") << QVideoFrameFormat::Format_YUV420P;
        QTest::newRow("yuyv") << QVideoFrameFormat::Format_YUYV;
        QTest::newRow("uyvy") << QVideoFrameFormat::Format_UYVY;
    }

    void readsCameraFrames()
    {
        QFETCH(QVideoFrameFormat::PixelFormat, pixelFormat);
        const QImage code = render(BarcodeFormat::QRCode, "FRAME-1", 220, 220);
        const QVideoFrame frame =
            FakeCameraSource::frameOf(onCanvas(code, QSize(640, 480), QPoint(200, 120)), pixelFormat);
        QVERIFY(frame.isValid());
        // Makes sure the frame really has the layout of this row; a converted frame would test
        // some other path.
        QCOMPARE(frame.pixelFormat(), pixelFormat);
        QCOMPARE(textsOf(CodeScanning::decodeFrame(frame)), QStringList{"FRAME-1"});

        // An all-white frame in the same layout must give an empty list, so the text above came
        // from the code in the picture.
        QImage blank(640, 480, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(CodeScanning::decodeFrame(FakeCameraSource::frameOf(blank, pixelFormat)).isEmpty());
    }

    // A picture far larger than any camera frame is read from a reduced copy.
    void hugePictureIsReducedFirst()
    {
        const QImage code = render(BarcodeFormat::QRCode, "HUGE-PICTURE", 3000, 3000);
        // 63 million pixels at one byte each. The code covers x from 4500 to 7500 and y from 2500
        // to 5500, well inside the edges.
        QImage huge(9000, 7000, QImage::Format_Grayscale8);
        huge.fill(255);
        QPainter(&huge).drawImage(QPoint(4500, 2500), code);
        QCOMPARE(textsOf(CodeScanning::decodeImage(huge)), QStringList{"HUGE-PICTURE"});
    }

    void readsImageFiles_data()
    {
        QTest::addColumn<QString>("fileFormat");
        QTest::newRow("png") << "png";
        QTest::newRow("jpeg") << "jpg";
        QTest::newRow("bmp") << "bmp";
    }

    void readsImageFiles()
    {
        QFETCH(QString, fileFormat);
        QTemporaryDir dir;
        // save() picks the file format from this suffix, so the column value decides what is
        // written. JPEG is the lossy one, and the code must still be read from it.
        const QString path = dir.filePath("label." + fileFormat);
        const QImage code = render(BarcodeFormat::DataMatrix, "FILE-CODE-9", 240, 240);
        QVERIFY(onCanvas(code, QSize(400, 300), QPoint(60, 20)).save(path));
        const FileDecodeResult result = CodeScanning::decodeFile(path);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(textsOf(result.codes), QStringList{"FILE-CODE-9"});
    }

    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // A bitmap header that claims 60000 × 60000 pixels: reading must refuse it, not allocate it.
        QByteArray giant("BM");
        // Appends the lowest byte first, as the bitmap format demands: 60000 is 0xEA60 and becomes
        // 60 EA 00 00.
        auto le32 = [&](quint32 v) {
            for (int i = 0; i < 4; ++i)
                giant.append(char((v >> (8 * i)) & 0xFF));
        };
        auto le16 = [&](quint16 v) { giant.append(char(v & 0xFF)).append(char(v >> 8)); };
        // The file size is 14 bytes of file header, 40 of info header and 16 of pixel data, 70 in
        // all. The pixel data starts at offset 54.
        le32(54 + 16);
        le32(0);
        le32(54);
        le32(40);
        // At 24 bits per pixel this width and height would need about 10.8 GB.
        le32(60000);
        le32(60000);
        le16(1);
        le16(24);
        le32(0);
        // Agrees with the 16 zero bytes appended at the end, so the stated sizes fit the file and
        // only the dimensions are out of proportion.
        le32(16);
        le32(2835);
        le32(2835);
        le32(0);
        le32(0);
        giant.append(QByteArray(16, '\0'));
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not an image") << QByteArray("just some text, no picture") << true;
        // Stops after the signature, the chunk length and the name IHDR, 8+4+4 = 16 bytes, so the
        // image header itself is absent. The length is given because the literal contains zero
        // bytes.
        QTest::newRow("truncated png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true;
        QTest::newRow("giant header") << giant << true;
    }

    void unreadableFilesSayWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        // The name stays the same for all rows, so the bytes of the PNG row sit under a .bmp
        // suffix.
        const QString path = dir.filePath("picture.bmp");
        if (exists) {
            // The file object lives only in this block; its destructor flushes and closes it
            // before decodeFile() opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const FileDecodeResult result = CodeScanning::decodeFile(path);
        QVERIFY(result.codes.isEmpty());
        // Only the beginning of the message is fixed; the reason after it may differ from row to
        // row.
        QVERIFY2(result.error.startsWith("Could not read the image: "), qPrintable(result.error));
    }
};

QTEST_MAIN(TestCodeScanning)
#include "tst_code_scanning.moc"
