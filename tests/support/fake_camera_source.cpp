/*
 * Stands in for real cameras by handing out fakes through the CameraSource factory and turning
 * still images into video frames. A test reaches the instance the app created through
 * lastCreated() and pushes pictures into it with deliver(), which works only between a successful
 * start() and the next stop().
 */
#include "support/fake_camera_source.h"

#include <cstring>

namespace {

// Does not own the source; the QPointer turns null by itself when the source's owner deletes it.
QPointer<FakeCameraSource> s_last;

uchar luma(QRgb pixel)
{
    // The weights add up to 1000, so white stays 255, while pure red gives 299 * 255 / 1000 = 76.
    return uchar((299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel)) / 1000);
}

} // namespace

void FakeCameraSource::install(Setup setup)
{
    CameraSource::installFactory([setup]() -> std::unique_ptr<CameraSource> {
        auto source = std::make_unique<FakeCameraSource>(setup);
        s_last = source.get();
        return source;
    });
}

void FakeCameraSource::uninstall()
{
    CameraSource::installFactory(nullptr);
    s_last = nullptr;
}

FakeCameraSource *FakeCameraSource::lastCreated()
{
    return s_last.data();
}

void FakeCameraSource::start(int index)
{
    // Stopping first means that a restart counts as a stop, and that a failed start leaves no
    // stream active. Failed attempts are recorded in m_starts too, but do not change m_index.
    stop();
    m_starts.append(index);
    if (m_setup.failOnStart || index < 0 || index >= m_setup.cameras) {
        emit failed(QStringLiteral("Camera cannot be opened"));
        return;
    }
    m_index = index;
    m_active = true;
    emit activeChanged(true);
    emit torchSupportChanged();
}

void FakeCameraSource::stop()
{
    // Repeated stops neither count nor emit, so m_stops is the number of streams that really
    // ended.
    if (!m_active) return;
    ++m_stops;
    m_active = false;
    m_torch = false;
    emit activeChanged(false);
}

bool FakeCameraSource::deliver(const QImage &image)
{
    if (!m_active) return false;
    const QVideoFrame frame = frameOf(image);
    if (m_preview) m_preview->setVideoFrame(frame);
    emit frameArrived(frame);
    return true;
}

QVideoFrame FakeCameraSource::frameOf(const QImage &image, QVideoFrameFormat::PixelFormat format)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = rgb.width(), height = rgb.height();
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), format));
    if (!frame.map(QVideoFrame::WriteOnly)) return {};
    auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb *>(rgb.constScanLine(y))[x]; };
    switch (format) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_YUV420P:
        for (int y = 0; y < height; ++y) {
            uchar *row = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < width; ++x)
                row[x] = luma(pixel(x, y));
        }
        // Chroma of 128 is neutral, which makes the frame grey. NV12 has one such plane, YUV420P
        // two.
        for (int plane = 1; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 128, size_t(frame.mappedBytes(plane)));
        break;
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_UYVY: {
        const int lumaAt = format == QVideoFrameFormat::Format_YUYV ? 0 : 1;
        for (int y = 0; y < height; ++y) {
            uchar *row = frame.bits(0) + y * frame.bytesPerLine(0);
            for (int x = 0; x < width; ++x) {
                // Two bytes per pixel: for x = 3, YUYV puts luma in byte 6 and chroma in byte 7,
                // UYVY the other way round.
                row[2 * x + lumaAt] = luma(pixel(x, y));
                row[2 * x + 1 - lumaAt] = 128;
            }
        }
        break;
    }
    default:
        // Rows are copied one by one because the frame's stride may differ from the image's.
        for (int y = 0; y < height; ++y)
            std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgb.constScanLine(y), size_t(width) * 4);
        break;
    }
    frame.unmap();
    return frame;
}
