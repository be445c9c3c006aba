#pragma once

#include "core/camera_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class CameraSource;
class CodeDecoder;
class QVideoFrame;

// The camera QR/barcode scanner every camera page uses: starts and stops the camera, switches between
// cameras, drives the torch, and reports the codes it reads. Codes typed (or sent by a keyboard-wedge
// scanner) and codes read from an image file come out of codesDetected() exactly like camera codes, so a
// machine without a camera can still be used. CodeScannerView shows it.
class CodeScanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen controller")
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(bool starting READ isStarting NOTIFY startingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(CameraError::Kind errorKind READ errorKind NOTIFY errorChanged)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY torchChanged)
    Q_PROPERTY(bool hasTorch READ hasTorch NOTIFY torchChanged)
    Q_PROPERTY(bool canSwitch READ canSwitch NOTIFY camerasChanged)
    Q_PROPERTY(bool decodingFile READ isDecodingFile NOTIFY decodingFileChanged)
    // A note about the last image file ("No QR code or barcode found in the image."); empty otherwise.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The view's VideoOutput sink, so the preview shows what the decoder sees.
    Q_PROPERTY(QVideoSink *videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)

public:
    explicit CodeScanner(QObject *parent = nullptr);
    ~CodeScanner() override;

    bool isActive() const { return m_active; }
    bool isStarting() const { return m_starting; }
    bool hasError() const { return m_error.has_value(); }
    CameraError::Kind errorKind() const { return m_error.value_or(CameraError::Kind::GenericError); }
    bool torchOn() const { return m_torchOn; }
    bool hasTorch() const;
    bool canSwitch() const;
    bool isDecodingFile() const { return m_pendingFiles > 0; }
    QString notice() const { return m_notice; }
    QVideoSink *videoSink() const;
    void setVideoSink(QVideoSink *sink);
    int cameraIndex() const { return m_cameraIndex; }

    // Opens the current camera when the permission is granted: an error kind otherwise (permission
    // denied; not supported without any camera; a generic error when the camera fails).
    Q_INVOKABLE void start();
    QCoro::Task<> startAsync();
    // A camera page opening: asks for the permission when it is not granted yet, then starts unless
    // stopped meanwhile. Still denied, the scanner says why and offers the way to the permission.
    QCoro::Task<> askAndStart();
    // Stops reading; frames still being decoded report nothing.
    Q_INVOKABLE void stop();
    // Moves to the next camera, and keeps streaming if it was.
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void toggleTorch();
    // A code typed or sent by a keyboard-wedge scanner; surrounding white space is not part of it.
    Q_INVOKABLE void submitText(const QString &text);
    // Reads the codes in an image file (a local file URL or path) off the UI thread.
    Q_INVOKABLE void decodeImageFile(const QUrl &file);
    // Stops for good and lets go of the camera: later starts do nothing.
    void release();
    bool isReleased() const { return m_released; }

signals:
    void codesDetected(const QStringList &texts);
    void activeChanged();
    void startingChanged();
    void errorChanged();
    void torchChanged();
    void camerasChanged();
    void decodingFileChanged();
    void noticeChanged();
    void videoSinkChanged();

private:
    CameraSource &source();
    void onFrame(const QVideoFrame &frame);
    void onSourceActiveChanged(bool active);
    void onSourceFailed(const QString &message);
    void setError(std::optional<CameraError::Kind> kind);
    void setActive(bool active);
    void setStarting(bool starting);
    void setTorchOn(bool on);
    void setNotice(const QString &notice);

    std::unique_ptr<CameraSource> m_source;
    CodeDecoder *m_decoder = nullptr;
    QPointer<QVideoSink> m_videoSink;
    std::optional<CameraError::Kind> m_error;
    QString m_notice;
    int m_cameraIndex = 0;
    // Bumped by every start and stop, so a start still waiting for the permission knows it is stale.
    int m_generation = 0;
    int m_pendingFiles = 0;
    bool m_cameraOn = false;
    bool m_active = false;
    bool m_starting = false;
    bool m_torchOn = false;
    bool m_released = false;
};
