/*
 * Provides the camera behind the CameraSource interface: create() uses an installed factory if
 * there is one and otherwise builds the Qt implementation. There, start() and stop() control the
 * camera's life, while attachSink() separately decides which sink delivers the frames, so the
 * preview can change while the camera runs.
 */
#include "platform/camera_source.h"

#include "core/code_scanning.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

namespace {

CameraSource::Factory &installedFactory()
{
    // Built on first use, so a factory can be installed even during static initialisation. It
    // starts empty.
    static CameraSource::Factory factory;
    return factory;
}

// QCamera through a capture session. The frames are taken from the sink that shows them, so the preview
// and the decoder see the same pictures without a second copy.
class QtCameraSource : public CameraSource {
    Q_OBJECT
public:
    QtCameraSource() { attachSink(); }
    ~QtCameraSource() override { stop(); }

    int cameraCount() const override { return int(QMediaDevices::videoInputs().size()); }

    void start(int index) override
    {
        // Runs before the index is checked, so a failed start also leaves the previous camera
        // stopped.
        stop();
        const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
        // With no cameras the size is 0 and every index, 0 included, ends here.
        if (index < 0 || index >= inputs.size()) {
            emit failed(QStringLiteral("No camera detected"));
            return;
        }
        m_camera = std::make_unique<QCamera>(inputs.at(index));
        // A camera that cannot be opened says so at construction, without errorOccurred.
        if (m_camera->error() != QCamera::NoError) {
            const QString message = m_camera->errorString();
            m_camera.reset();
            qCWarning(lcVelquinCamera) << "Camera" << index << "failed to open:" << message;
            emit failed(message);
            return;
        }
        connect(m_camera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &message) {
                    qCWarning(lcVelquinCamera) << "Camera error:" << message;
                    emit failed(message);
                });
        connect(m_camera.get(), &QCamera::activeChanged, this, &CameraSource::activeChanged);
        connect(m_camera.get(), &QCamera::supportedFeaturesChanged, this, &CameraSource::torchSupportChanged);
        m_session.setCamera(m_camera.get());
        m_camera->start();
        emit torchSupportChanged();
    }

    void stop() override
    {
        if (!m_camera) return;
        // Read now, because the state is gone once the camera is stopped.
        const bool wasActive = m_camera->isActive();
        // Cut before stopping, so that listeners get the single activeChanged(false) below and not
        // the camera's own signal as well.
        m_camera->disconnect(this);
        m_camera->stop();
        m_session.setCamera(nullptr);
        m_camera.reset();
        // Sent after the reset, so a listener that asks isActive() already gets false.
        if (wasActive) emit activeChanged(false);
        emit torchSupportChanged();
    }

    bool isActive() const override { return m_camera && m_camera->isActive(); }

    bool hasTorch() const override { return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn); }

    void setTorch(bool on) override
    {
        // hasTorch() also covers the case of no camera.
        if (hasTorch()) m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }

    void setPreviewSink(QVideoSink *sink) override
    {
        if (sink == m_preview) return;
        m_preview = sink;
        attachSink();
    }

private:
    void attachSink()
    {
        QVideoSink *sink = m_preview ? m_preview.data() : &m_ownSink;
        // Without this the old sink would go on delivering frames beside the new one. On the first
        // call the connection is empty and nothing happens.
        disconnect(m_frameConnection);
        m_session.setVideoSink(sink);
        m_frameConnection = connect(sink, &QVideoSink::videoFrameChanged, this, &CameraSource::frameArrived);
        // The view may go first; frames then come to our own sink again.
        disconnect(m_previewGone);
        if (m_preview) {
            m_previewGone = connect(m_preview, &QObject::destroyed, this, [this] {
                m_preview = nullptr;
                attachSink();
            });
        }
    }

    QMediaCaptureSession m_session;
    QVideoSink m_ownSink;
    // Not owned; the pointer turns null when the sink is destroyed.
    QPointer<QVideoSink> m_preview;
    std::unique_ptr<QCamera> m_camera;
    QMetaObject::Connection m_frameConnection;
    QMetaObject::Connection m_previewGone;
};

} // namespace

std::unique_ptr<CameraSource> CameraSource::create()
{
    if (const Factory &factory = installedFactory()) return factory();
    return std::make_unique<QtCameraSource>();
}

void CameraSource::installFactory(Factory factory)
{
    // Affects later create() calls; an empty factory brings the Qt implementation back.
    installedFactory() = std::move(factory);
}

#include "camera_source.moc"
