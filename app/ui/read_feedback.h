#pragma once

#include <QObject>
#include <array>
#include <functional>

class QSoundEffect;

// What one tag read meant to the screen that got it.
enum class ReadKind {
    NewAsset, // a registered asset not seen before on this screen
    Repeat,   // a tag already seen
    Unknown,  // a tag no asset is registered to
};

// The short sound and vibration of a read, distinct per kind, so that a worker hears and feels what the
// reader found without looking. A reader reports hundreds of reads a second: a kind already sounding is
// not started again, and repeats sound at most a few times a second. Sounds and vibration follow the
// user's settings as they were when the feedback was made; without an audio output the sounds are
// silent and only counted.
class ReadFeedback : public QObject {
    Q_OBJECT
public:
    explicit ReadFeedback(QObject *parent = nullptr);

    void announce(ReadKind kind);

    // Sounds asked for (muted or throttled ones not counted), whether or not a device played them.
    int soundRequests(ReadKind kind) const { return m_soundRequests[index(kind)]; }
    bool soundsOn() const { return m_soundsOn; }
    bool vibrationOn() const { return m_vibrationOn; }

    // How long a kind counts as sounding after it started, and the least gap between two repeats.
    static int busyMs(ReadKind kind);
    static constexpr int kRepeatGapMs = 400;

    // Test seam: the monotonic clock in milliseconds (an empty function restores the real one).
    static void setClock(std::function<qint64()> clock);

private:
    static constexpr int kKinds = 3;
    static int index(ReadKind kind) { return static_cast<int>(kind); }
    void loadSettings();
    void play(ReadKind kind);

    std::array<QSoundEffect *, kKinds> m_effects{};
    std::array<qint64, kKinds> m_quietFrom{};
    std::array<bool, kKinds> m_started{};
    std::array<int, kKinds> m_soundRequests{};
    bool m_soundsOn = true;
    bool m_vibrationOn = true;
};
