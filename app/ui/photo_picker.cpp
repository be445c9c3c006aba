/*
 * Gets a photo's path for the caller by opening a dialog and waiting for it to close. The dialog
 * keeps the latest camera frame, and capture() writes that frame to a file; chooseFile() takes an
 * existing file instead. Both end in close() with the path, which takePhoto() turns into an
 * optional.
 */
#include "ui/photo_picker.h"

#include "core/time_util.h"
#include "platform/camera_source.h"
#include "ui/ui_services.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>

namespace {

PhotoPicker::Chooser &testChooser()
{
    static PhotoPicker::Chooser chooser;
    return chooser;
}

} // namespace

namespace PhotoPicker {

QCoro::Task<std::optional<QString>> takePhoto()
{
    if (const Chooser chooser = testChooser()) co_return chooser();
    auto *picker = new PhotoPickerScreen;
    const QVariant result = co_await UiServices::instance().showDialog(picker);
    const QString path = result.toString();
    // A dialog closed without a value gives an empty string here, which becomes the "cancelled"
    // answer.
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

void setChooserForTesting(Chooser chooser)
{
    testChooser() = std::move(chooser);
}

} // namespace PhotoPicker

PhotoPickerScreen::PhotoPickerScreen(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Asset Photo"));
    std::unique_ptr<CameraSource> camera = CameraSource::create();
    // Without a camera m_camera stays null for the life of the screen, which is why hasCamera can
    // be a constant property.
    if (!camera || camera->cameraCount() == 0) return;
    m_camera = std::move(camera);
    connect(m_camera.get(), &CameraSource::frameArrived, this, [this](const QVideoFrame &frame) {
        // Read before the frame is stored, so that readyChanged() is not emitted again for frames
        // after the first valid one.
        const bool wasReady = ready();
        m_lastFrame = frame;
        if (!wasReady) emit readyChanged();
    });
    connect(m_camera.get(), &CameraSource::failed, this, &PhotoPickerScreen::setNotice);
    // The first camera is the rear one on a handheld.
    m_camera->start(0);
}

PhotoPickerScreen::~PhotoPickerScreen()
{
    if (m_camera) m_camera->stop();
}

void PhotoPickerScreen::setPreviewSink(QVideoSink *sink)
{
    if (sink == m_previewSink) return;
    m_previewSink = sink;
    if (m_camera) m_camera->setPreviewSink(sink);
    emit previewSinkChanged();
}

void PhotoPickerScreen::capture()
{
    if (isClosed() || !m_lastFrame.isValid()) return;
    const QImage image = m_lastFrame.toImage();
    const QString path =
        QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
            .filePath(QStringLiteral("velquin-photo-%1.jpg").arg(TimeUtil::now().toMSecsSinceEpoch()));
    // A failed save leaves the dialog open with a notice, so the user can try again.
    if (image.isNull() || !image.save(path, "JPEG", 85)) {
        setNotice(QStringLiteral("The photo could not be saved"));
        return;
    }
    close(path);
}

void PhotoPickerScreen::chooseFile(const QUrl &file)
{
    if (isClosed()) return;
    // A URL that is not a local file is passed on whole, as its text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (!path.isEmpty()) close(path);
}

void PhotoPickerScreen::closed()
{
    // A closed screen may live on until its view is gone, so the camera is not left running until
    // the destructor.
    if (m_camera) m_camera->stop();
}

void PhotoPickerScreen::setNotice(const QString &notice)
{
    if (notice == m_notice) return;
    m_notice = notice;
    emit noticeChanged();
}
