#pragma once

#include "platform/camera_source.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QVideoSink>

// Cameras for tests: a number of them, each optionally failing to open or with a torch, and frames made
// from pictures. install() makes every CameraSource::create() return one and remembers the last.
class FakeCameraSource : public CameraSource {
    Q_OBJECT
public:
    struct Setup {
        int cameras = 1;
        bool failOnStart = false;
        bool torch = true;
    };

    explicit FakeCameraSource(Setup setup) : m_setup(setup) {}

    // Installs a factory of fakes with this setup; the last one created is lastCreated().
    static void install(Setup setup);
    static void uninstall();
    static FakeCameraSource *lastCreated();

    int cameraCount() const override { return m_setup.cameras; }
    void start(int index) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    bool hasTorch() const override { return m_setup.torch && m_active; }
    void setTorch(bool on) override { m_torch = on; }
    void setPreviewSink(QVideoSink *sink) override { m_preview = sink; }

    // A frame of the picture, as a camera delivers it (to the preview as well). Nothing while stopped.
    bool deliver(const QImage &image);
    // Reports a camera failure while streaming.
    void fail(const QString &message) { emit failed(message); }

    int openedIndex() const { return m_index; }
    QList<int> starts() const { return m_starts; }
    int stops() const { return m_stops; }
    bool torch() const { return m_torch; }
    QVideoSink *previewSink() const { return m_preview; }

    // A QVideoFrame holding the picture in the given pixel format (BGRA8888, NV12, YUV420P, YUYV, UYVY).
    static QVideoFrame frameOf(const QImage &image,
                               QVideoFrameFormat::PixelFormat format = QVideoFrameFormat::Format_BGRA8888);

private:
    Setup m_setup;
    QPointer<QVideoSink> m_preview;
    QList<int> m_starts;
    int m_index = -1;
    int m_stops = 0;
    bool m_active = false;
    bool m_torch = false;
};
