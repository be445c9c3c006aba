#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The user's choice of read sounds and read vibration, as the settings tab shows and changes it. Each
// change is stored at once; scanning screens opened afterwards follow it.
class ReadFeedbackSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the settings tab")
    Q_PROPERTY(bool soundsOn READ soundsOn WRITE setSoundsOn NOTIFY changed)
    Q_PROPERTY(bool vibrationOn READ vibrationOn WRITE setVibrationOn NOTIFY changed)

public:
    explicit ReadFeedbackSettings(QObject *parent = nullptr);

    struct Choice {
        bool soundsOn = true;
        bool vibrationOn = true;
    };
    // The stored choice; unreadable preferences leave the feedback on, as on a new device.
    static QCoro::Task<Choice> stored();

    bool soundsOn() const { return m_soundsOn; }
    bool vibrationOn() const { return m_vibrationOn; }
    void setSoundsOn(bool on);
    void setVibrationOn(bool on);

signals:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> store(bool sounds, bool on);

    bool m_soundsOn = true;
    bool m_vibrationOn = true;
};
