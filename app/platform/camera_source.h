#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoFrame>
#include <functional>
#include <memory>

class QVideoSink;

// The device cameras as a stream of frames. The QtMultimedia implementation is the default; tests
// install a factory of fakes that feed pictures.
class CameraSource : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<CameraSource>()>;

    explicit CameraSource(QObject *parent = nullptr) : QObject(parent) {}

    // 0 when the machine has no camera.
    virtual int cameraCount() const = 0;
    // Opens camera `index` (0 ≤ index < cameraCount()) and streams its frames. A camera that cannot be
    // opened reports failed().
    virtual void start(int index) = 0;
    // Stops streaming and lets go of the camera.
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual bool hasTorch() const = 0;
    virtual void setTorch(bool on) = 0;
    // Where the picture is shown too (a VideoOutput's sink); frames still arrive without one.
    virtual void setPreviewSink(QVideoSink *sink) = 0;

    // A new source from the installed factory, or the QtMultimedia one.
    static std::unique_ptr<CameraSource> create();
    // Null restores the QtMultimedia source.
    static void installFactory(Factory factory);

signals:
    void frameArrived(const QVideoFrame &frame);
    void activeChanged(bool active);
    void torchSupportChanged();
    void failed(const QString &message);
};
