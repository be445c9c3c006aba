/*
 * Funnels codes from camera frames, image files and typed text into the single codesDetected
 * signal. Frames go from the camera source to the decoder and come back as lists of codes; image
 * files use the same decoder but report failures through the notice. A start waits for the
 * permission status, and a generation counter lets a later start or stop cancel it. Releasing is
 * final: it drops the camera source, and results that arrive afterwards are not reported.
 */
#include "ui/code_scanner.h"

#include "core/code_scanning.h"
#include "platform/camera_source.h"
#include "platform/permissions.h"

namespace {

QStringList textsOf(const QList<DecodedCode> &codes)
{
    QStringList texts;
    texts.reserve(codes.size());
    for (const DecodedCode &code : codes)
        texts.append(code.text);
    return texts;
}

} // namespace

// The decoder is connected once for the scanner's lifetime, while the camera source is connected
// when it is first created.
CodeScanner::CodeScanner(QObject *parent) : QObject(parent), m_decoder(new CodeDecoder(this))
{
    connect(m_decoder, &CodeDecoder::frameDecoded, this, [this](const QList<DecodedCode> &codes) {
        // Frames decoded after a stop belong to a page that has what it wanted.
        if (m_cameraOn && !m_released && !codes.isEmpty()) emit codesDetected(textsOf(codes));
    });
    connect(m_decoder, &CodeDecoder::fileDecoded, this,
            [this](const QString &, const FileDecodeResult &result) {
                // Counts down before the release check, so a file finished after the release still
                // leaves the count right.
                --m_pendingFiles;
                emit decodingFileChanged();
                if (m_released) return;
                if (!result.error.isEmpty()) {
                    setNotice(result.error);
                } else if (result.codes.isEmpty()) {
                    setNotice(QStringLiteral("No QR code or barcode found in the image."));
                } else {
                    setNotice({});
                    emit codesDetected(textsOf(result.codes));
                }
            });
}

CodeScanner::~CodeScanner()
{
    release();
}

// Creates the source on first use, which startAsync reaches only after the permission is granted.
// A sink set earlier is handed over here.
CameraSource &CodeScanner::source()
{
    if (!m_source) {
        m_source = CameraSource::create();
        m_source->setPreviewSink(m_videoSink);
        connect(m_source.get(), &CameraSource::frameArrived, this, &CodeScanner::onFrame);
        connect(m_source.get(), &CameraSource::activeChanged, this, &CodeScanner::onSourceActiveChanged);
        connect(m_source.get(), &CameraSource::failed, this, &CodeScanner::onSourceFailed);
        connect(m_source.get(), &CameraSource::torchSupportChanged, this, &CodeScanner::torchChanged);
        emit camerasChanged();
    }
    return *m_source;
}

bool CodeScanner::hasTorch() const
{
    return m_source && m_cameraOn && m_source->hasTorch();
}

bool CodeScanner::canSwitch() const
{
    return m_source && m_source->cameraCount() > 1;
}

QVideoSink *CodeScanner::videoSink() const
{
    return m_videoSink.data();
}

void CodeScanner::setVideoSink(QVideoSink *sink)
{
    if (sink == m_videoSink) return;
    m_videoSink = sink;
    if (m_source) m_source->setPreviewSink(sink);
    emit videoSinkChanged();
}

void CodeScanner::start()
{
    startAsync();
}

QCoro::Task<> CodeScanner::startAsync()
{
    if (m_released) co_return;
    // The scanner may be deleted while the coroutine is suspended, so after the await its members
    // are reached only through this pointer.
    QPointer<CodeScanner> self(this);
    const int generation = ++m_generation;
    setStarting(true);
    setError(std::nullopt);
    const PermissionStatus status = co_await Permissions::instance().cameraStatus();
    // Example: a start takes generation 1, a stop makes it 2, and the permission answer then finds
    // 1 != 2. The stale start leaves the starting flag alone, since the stop cleared it or a newer
    // start owns it.
    if (!self || self->m_released || generation != self->m_generation) co_return;
    self->setStarting(false);
    if (status != PermissionStatus::Granted) {
        self->setError(CameraError::Kind::PermissionDenied);
        co_return;
    }
    CameraSource &camera = self->source();
    if (camera.cameraCount() == 0) {
        self->setError(CameraError::Kind::NotSupported);
        co_return;
    }
    if (self->m_cameraIndex >= camera.cameraCount()) self->m_cameraIndex = 0;
    // Set before the camera starts, because frames are dropped and active reports count as
    // inactive while it is false.
    self->m_cameraOn = true;
    camera.start(self->m_cameraIndex);
}

QCoro::Task<> CodeScanner::askAndStart()
{
    QPointer<CodeScanner> self(this);
    const int generation = m_generation;
    const PermissionStatus status = co_await Permissions::instance().cameraStatus();
    if (!self || self->m_released) co_return;
    if (status != PermissionStatus::Granted) {
        // The outcome is not used here: start reads the status again and reports a denial.
        co_await Permissions::instance().requestCamera();
        if (!self || self->m_released) co_return;
    }
    // A stop or start while asking (a code typed meanwhile) has the last word.
    if (generation == self->m_generation) self->start();
}

void CodeScanner::stop()
{
    ++m_generation;
    setStarting(false);
    // Goes off before the source stops, so a late frame is dropped and a late active report cannot
    // turn the scanner active again.
    m_cameraOn = false;
    if (m_source) m_source->stop();
    setTorchOn(false);
    setActive(false);
    // hasTorch depends on the camera being on, so views are told even if the torch was already
    // off.
    emit torchChanged();
}

void CodeScanner::switchCamera()
{
    if (!canSwitch()) return;
    // Wraps round: with two cameras, index 1 gives (1 + 1) % 2 = 0. With the camera off, the new
    // index waits for the next start.
    m_cameraIndex = (m_cameraIndex + 1) % m_source->cameraCount();
    emit camerasChanged();
    if (!m_cameraOn) return;
    setTorchOn(false);
    m_source->start(m_cameraIndex);
}

void CodeScanner::toggleTorch()
{
    if (!hasTorch()) return;
    setTorchOn(!m_torchOn);
    m_source->setTorch(m_torchOn);
}

void CodeScanner::submitText(const QString &text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || m_released) return;
    setNotice({});
    emit codesDetected({code});
}

void CodeScanner::decodeImageFile(const QUrl &file)
{
    if (m_released || file.isEmpty()) return;
    // A URL without a scheme is taken as a plain path, so "/tmp/a.png" passes while an https one
    // is refused.
    if (!file.isLocalFile() && !file.scheme().isEmpty()) {
        setNotice(QStringLiteral("Could not read the image: only files on this device can be opened."));
        return;
    }
    setNotice({});
    ++m_pendingFiles;
    emit decodingFileChanged();
    m_decoder->decodeFile(file.isLocalFile() ? file.toLocalFile() : file.path());
}

void CodeScanner::release()
{
    if (m_released) return;
    stop();
    m_released = true;
    m_source.reset();
}

void CodeScanner::onFrame(const QVideoFrame &frame)
{
    if (m_cameraOn && !m_released) m_decoder->submitFrame(frame);
}

void CodeScanner::onSourceActiveChanged(bool active)
{
    setActive(active && m_cameraOn);
    emit torchChanged();
}

void CodeScanner::onSourceFailed(const QString &message)
{
    qCWarning(lcVelquinCamera) << "Camera failed:" << message;
    // Stopping first means that listeners to the error find the scanner already inactive.
    stop();
    setError(CameraError::Kind::GenericError);
}

void CodeScanner::setError(std::optional<CameraError::Kind> kind)
{
    if (kind == m_error) return;
    m_error = kind;
    emit errorChanged();
}

void CodeScanner::setActive(bool active)
{
    if (active == m_active) return;
    m_active = active;
    emit activeChanged();
}

void CodeScanner::setStarting(bool starting)
{
    if (starting == m_starting) return;
    m_starting = starting;
    emit startingChanged();
}

void CodeScanner::setTorchOn(bool on)
{
    if (on == m_torchOn) return;
    m_torchOn = on;
    emit torchChanged();
}

void CodeScanner::setNotice(const QString &notice)
{
    if (notice == m_notice) return;
    m_notice = notice;
    emit noticeChanged();
}
