#pragma once

#include <QObject>
#include <QUrl>

class QSoundEffect;

// The finder's short tick: a WAV the app writes into its cache folder once, played through Qt
// Multimedia where the machine has an audio output. Without one it stays silent; the page pulses anyway.
class TickSound : public QObject {
    Q_OBJECT
public:
    explicit TickSound(QObject *parent = nullptr);

    bool available() const { return m_effect != nullptr; }
    void play();

    // 40 ms of a 1.8 kHz tone with a fading edge, 16-bit mono PCM at 22.05 kHz.
    static QByteArray wavBytes();
    // The file holding wavBytes(), written when missing; empty when it cannot be written.
    static QUrl wavFile();

private:
    QSoundEffect *m_effect = nullptr;
};
