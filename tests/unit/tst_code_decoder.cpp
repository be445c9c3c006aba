#include "core/code_scanning.h"
#include "support/code_pictures.h"
#include "support/fake_camera_source.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using CodePictures::onCanvas;
using CodePictures::render;
using CodePictures::textsOf;
using ZXing::BarcodeFormat;

// Decoding off the UI thread: frames latest-wins, files all, results back on the owner's thread.
class TestCodeDecoder : public QObject {
    Q_OBJECT

private slots:
    // Frames that arrive while one is being decoded replace each other: only the newest waits, and
    // results come back on the thread that owns the decoder.
    void busyDecoderKeepsOnlyTheNewestFrame()
    {
        CodeDecoder decoder;
        QList<QStringList> results;
        QList<QThread *> threads;
        connect(&decoder, &CodeDecoder::frameDecoded, this, [&](const QList<DecodedCode> &codes) {
            results << textsOf(codes);
            threads << QThread::currentThread();
        });
        for (int i = 1; i <= 10; ++i) {
            const QImage code = render(BarcodeFormat::QRCode, "FRAME-" + std::to_string(i), 200, 200);
            decoder.submitFrame(FakeCameraSource::frameOf(onCanvas(code, QSize(320, 240), QPoint(60, 20))));
        }
        QVERIFY(decoder.isBusy());
        QCOMPARE(decoder.droppedFrames(), 8);

        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results, QList<QStringList>({{"FRAME-1"}, {"FRAME-10"}}));
        QCOMPARE(threads, QList<QThread *>({QThread::currentThread(), QThread::currentThread()}));
        QVERIFY(!decoder.isBusy());

        // Idle again: the next frame goes straight through.
        decoder.submitImage(onCanvas(render(BarcodeFormat::Code128, "NEXT", 400, 100), {500, 200}, {40, 40}));
        QTRY_COMPARE(results.size(), 3);
        QCOMPARE(results.last(), QStringList{"NEXT"});
        QCOMPARE(decoder.droppedFrames(), 8);
    }

    void decodesFilesOffTheUiThread()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.png");
        QVERIFY(
            onCanvas(render(BarcodeFormat::QRCode, "FROM-FILE", 200, 200), {300, 300}, {50, 50}).save(good));
        const QString blank = dir.filePath("blank.png");
        QImage white(100, 100, QImage::Format_RGB32);
        white.fill(Qt::white);
        QVERIFY(white.save(blank));

        CodeDecoder decoder;
        QSignalSpy spy(&decoder, &CodeDecoder::fileDecoded);
        // Files are never dropped, even back to back.
        decoder.decodeFile(good);
        decoder.decodeFile(blank);
        decoder.decodeFile(dir.filePath("missing.png"));
        QTRY_COMPARE(spy.size(), 3);
        QCOMPARE(spy.at(0).at(0).toString(), good);
        QCOMPARE(textsOf(spy.at(0).at(1).value<FileDecodeResult>().codes), QStringList{"FROM-FILE"});
        QVERIFY(spy.at(1).at(1).value<FileDecodeResult>().codes.isEmpty());
        QVERIFY(spy.at(1).at(1).value<FileDecodeResult>().error.isEmpty());
        QVERIFY(!spy.at(2).at(1).value<FileDecodeResult>().error.isEmpty());
    }

    // A decoder may go while its frame is still being read: the result goes nowhere, and the shared
    // decoding thread carries on for the next decoder.
    void decoderCanGoWhileBusy()
    {
        const QImage picture =
            onCanvas(render(BarcodeFormat::QRCode, "LATE", 1200, 1200), {2400, 1800}, {600, 300});
        auto *first = new CodeDecoder;
        bool firstReported = false;
        connect(first, &CodeDecoder::frameDecoded, this, [&] { firstReported = true; });
        first->submitImage(picture);
        delete first;

        CodeDecoder second;
        QSignalSpy spy(&second, &CodeDecoder::frameDecoded);
        second.submitImage(picture);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(textsOf(spy.first().first().value<QList<DecodedCode>>()), QStringList{"LATE"});
        QVERIFY(!firstReported);
    }
};

QTEST_MAIN(TestCodeDecoder)
#include "tst_code_decoder.moc"
