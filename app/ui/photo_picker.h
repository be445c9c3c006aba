#pragma once

#include "ui/screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <QVideoFrame>
#include <functional>
#include <memory>
#include <optional>

class CameraSource;
class QVideoSink;

// Takes a photo for an upload: with the camera where the device has one, by choosing an image file
// otherwise (the desktop). Resolves with the local file, or nothing when the user cancelled.
namespace PhotoPicker {

QCoro::Task<std::optional<QString>> takePhoto();

// Test seam: answers every takePhoto() at once with the file (or nothing, for a cancel); an empty
// function restores the dialog.
using Chooser = std::function<std::optional<QString>()>;
void setChooserForTesting(Chooser chooser);

} // namespace PhotoPicker

// The dialog behind takePhoto(): a camera preview with a shutter button, or a file chooser. Closes with
// the photo's local path, or nothing.
class PhotoPickerScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(bool hasCamera READ hasCamera CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(QVideoSink *previewSink READ previewSink WRITE setPreviewSink NOTIFY previewSinkChanged)
public:
    explicit PhotoPickerScreen(QObject *parent = nullptr);
    ~PhotoPickerScreen() override;

    bool hasCamera() const { return m_camera != nullptr; }
    bool ready() const { return m_lastFrame.isValid(); }
    QString notice() const { return m_notice; }
    QVideoSink *previewSink() const { return m_previewSink; }
    void setPreviewSink(QVideoSink *sink);

    // The last camera frame as a JPEG (quality 85) in the temporary folder; closes with its path.
    Q_INVOKABLE void capture();
    Q_INVOKABLE void chooseFile(const QUrl &file);

signals:
    void readyChanged();
    void noticeChanged();
    void previewSinkChanged();

protected:
    void closed() override;

private:
    void setNotice(const QString &notice);

    std::unique_ptr<CameraSource> m_camera;
    QVideoFrame m_lastFrame;
    QVideoSink *m_previewSink = nullptr;
    QString m_notice;
};
