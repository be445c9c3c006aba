/*
 * Generates a short tone as WAV bytes, keeps it in the cache folder and plays it on request. The
 * constructor creates the effect only when there is an audio output and a file to play; otherwise
 * m_effect stays null and play() does nothing.
 */
#include "features/asset_detail/tick_sound.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QStandardPaths>
#include <QtMath>

TickSound::TickSound(QObject *parent) : QObject(parent)
{
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    const QUrl file = wavFile();
    if (file.isEmpty()) return;
    m_effect = new QSoundEffect(this);
    m_effect->setSource(file);
    m_effect->setVolume(0.6f);
}

void TickSound::play()
{
    // The source may still be loading, in which case the tick is skipped, not queued.
    if (m_effect && m_effect->status() == QSoundEffect::Ready) m_effect->play();
}

QByteArray TickSound::wavBytes()
{
    constexpr int rate = 22050;
    // 22050 * 40 / 1000 = 882 samples, or 1764 bytes.
    constexpr int samples = rate * 40 / 1000;
    constexpr double frequency = 1800.0;
    QByteArray pcm;
    QDataStream pcmOut(&pcm, QIODevice::WriteOnly);
    pcmOut.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i) {
        // A linear fade in and out keeps the edges from clicking.
        const double edge = std::min(1.0, std::min(i, samples - i) / (samples * 0.2));
        const double value = std::sin(2 * M_PI * frequency * i / rate) * edge * 0.8;
        // The peak is 0.8 * 32767, about 26213, so the value fits a qint16.
        pcmOut << qint16(value * 32767);
    }
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size covers what follows this field: 36 header bytes plus the samples, here 1800.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
    return wav;
}

QUrl TickSound::wavFile()
{
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    const QString path = folder.filePath(QStringLiteral("sounds/finder-tick.wav"));
    // An existing file is reused unchanged, so an edit to wavBytes() has no effect until the
    // cached file is gone.
    if (!QFile::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wavBytes()) < 0) return {};
    }
    return QUrl::fromLocalFile(path);
}
