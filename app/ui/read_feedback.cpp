/*
 * Plays a sound and a vibration for a tag read, throttled separately for each kind. announce()
 * compares the clock with the time until which the kind must stay quiet, moves that time forward,
 * and then triggers whichever outputs are switched on. The settings arrive asynchronously after
 * construction; until then both outputs are on.
 */
#include "ui/read_feedback.h"

#include "platform/haptics.h"
#include "ui/read_feedback_settings.h"

#include <QAudioDevice>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace {

std::function<qint64()> &clockFunction()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 nowMs()
{
    if (clockFunction()) return clockFunction()();
    static QElapsedTimer timer;
    // The timer starts with the first call, so times count from there and mean something only
    // relative to each other.
    if (!timer.isValid()) timer.start();
    return timer.elapsed();
}

const char *soundFile(ReadKind kind)
{
    switch (kind) {
    case ReadKind::NewAsset:
        return "qrc:/Velquin/sounds/read-new.wav";
    case ReadKind::Repeat:
        return "qrc:/Velquin/sounds/read-repeat.wav";
    case ReadKind::Unknown:
        return "qrc:/Velquin/sounds/read-unknown.wav";
    }
    return "";
}

HapticPattern patternOf(ReadKind kind)
{
    switch (kind) {
    case ReadKind::NewAsset:
        return HapticPattern::ReadNewAsset;
    case ReadKind::Repeat:
        return HapticPattern::ReadRepeat;
    case ReadKind::Unknown:
        return HapticPattern::ReadUnknown;
    }
    return HapticPattern::Light;
}

} // namespace

ReadFeedback::ReadFeedback(QObject *parent) : QObject(parent)
{
    // Without an output device a QSoundEffect only logs its failure: leave it out altogether.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        for (const ReadKind kind : {ReadKind::NewAsset, ReadKind::Repeat, ReadKind::Unknown}) {
            auto *effect = new QSoundEffect(this);
            effect->setSource(QUrl(QString::fromLatin1(soundFile(kind))));
            effect->setVolume(kind == ReadKind::Repeat ? 0.4f : 0.8f);
            // The enum values 0 to 2 index this array and the other per-kind arrays, so a new kind
            // also needs a larger kKinds.
            m_effects[index(kind)] = effect;
        }
    }
    loadSettings();
}

int ReadFeedback::busyMs(ReadKind kind)
{
    // The lengths of the sounds (scripts/make-read-sounds) and of the matching vibrations.
    switch (kind) {
    case ReadKind::NewAsset:
        return 130;
    case ReadKind::Repeat:
        return 30;
    case ReadKind::Unknown:
        return 220;
    }
    return 0;
}

void ReadFeedback::setClock(std::function<qint64()> clock)
{
    clockFunction() = std::move(clock);
}

void ReadFeedback::loadSettings()
{
    // The guard is a parameter, not a capture: a coroutine keeps its parameters in its own frame,
    // whereas captures would die with the lambda when loadSettings() returns.
    const auto load = [](QPointer<ReadFeedback> self) -> QCoro::Task<> {
        const ReadFeedbackSettings::Choice choice = co_await ReadFeedbackSettings::stored();
        if (!self) co_return;
        self->m_soundsOn = choice.soundsOn;
        self->m_vibrationOn = choice.vibrationOn;
    };
    load(QPointer<ReadFeedback>(this));
}

void ReadFeedback::announce(ReadKind kind)
{
    const int i = index(kind);
    const qint64 now = nowMs();
    // A read that falls in the quiet time is dropped, not queued, and does not extend that time.
    if (m_started[i] && now < m_quietFrom[i]) return;
    m_started[i] = true;
    // A new asset at 1000 ms is quiet until 1130. A repeat lasts 30 ms but takes the larger gap of
    // 400, so the next one passes from 1400 on.
    m_quietFrom[i] = now + (kind == ReadKind::Repeat ? std::max(busyMs(kind), kRepeatGapMs) : busyMs(kind));
    if (m_vibrationOn) Haptics::instance().pulse(patternOf(kind));
    if (m_soundsOn) {
        ++m_soundRequests[i];
        play(kind);
    }
}

void ReadFeedback::play(ReadKind kind)
{
    QSoundEffect *effect = m_effects[index(kind)];
    // The entry is null without an audio output, and a sound still loading is skipped rather than
    // played late.
    if (effect && effect->status() == QSoundEffect::Ready) effect->play();
}
