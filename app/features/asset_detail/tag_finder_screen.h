#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <QVariant>

class TickSound;

// "Locate": the reader scans for one tag and the page shows how strongly it answers, whether the signal
// grows or fades, and ticks faster the closer the reader gets, so a person can walk to a misplaced asset.
// The handheld's trigger scans while held; stopping, leaving or releasing the trigger ends the scan.
class TagFinderScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString tag READ tag CONSTANT)
    Q_PROPERTY(QString assetName READ assetName CONSTANT)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY scanningChanged)
    Q_PROPERTY(bool heard READ heard NOTIFY signalChanged)
    Q_PROPERTY(int strength READ strength NOTIFY signalChanged)
    Q_PROPERTY(QVariant rssi READ rssi NOTIFY signalChanged)
    Q_PROPERTY(int trend READ trend NOTIFY signalChanged)
    Q_PROPERTY(QString trendText READ trendText NOTIFY signalChanged)
    Q_PROPERTY(int tickIntervalMs READ tickIntervalMs NOTIFY signalChanged)
    Q_PROPERTY(int pulse READ pulse NOTIFY pulsed)
    Q_PROPERTY(bool soundAvailable READ soundAvailable CONSTANT)

public:
    TagFinderScreen(const QString &tag, const QString &assetName, QObject *parent = nullptr);
    ~TagFinderScreen() override;

    QString tag() const { return m_tag; }
    QString assetName() const { return m_assetName; }
    bool scanning() const { return m_scanning; }
    QString errorMessage() const { return m_error; }
    bool heard() const { return m_rssi.has_value(); }
    int strength() const { return m_rssi ? strengthOf(*m_rssi) : 0; }
    QVariant rssi() const { return m_rssi ? QVariant(*m_rssi) : QVariant(); }
    // +1 the signal grows, -1 it fades, 0 it holds (or nothing is heard).
    int trend() const { return m_trend; }
    QString trendText() const;
    int tickIntervalMs() const { return tickIntervalFor(strength()); }
    int pulse() const { return m_pulse; }
    bool soundAvailable() const;

    // -80 dBm or weaker reads 0 %, -30 dBm or stronger 100 %.
    static int strengthOf(int rssi);
    // From one tick a second when barely heard to about eight when the reader is on the tag.
    static int tickIntervalFor(int strength);
    // How long without a read of the tag before it counts as not heard (tests shorten it).
    void setLostAfter(int ms) { m_lost.setInterval(ms); }

    Q_INVOKABLE ScreenAction start() { return startTask(); }
    Q_INVOKABLE ScreenAction stop() { return stopTask(); }

    void onTagRead(const QString &epc);
    void onScanStateChanged(bool pressed);

signals:
    void scanningChanged();
    void signalChanged();
    void pulsed();

protected:
    void closed() override;

private:
    QCoro::Task<> startTask();
    QCoro::Task<> stopTask();
    QCoro::Task<> readStrength();
    void record(int rssi);
    void forget();
    void setScanning(bool scanning, const QString &error = {});
    void tick();

    QString m_tag;
    QString m_key;
    QString m_assetName;
    bool m_scanning = false;
    bool m_reading = false;
    QString m_error;
    std::optional<int> m_rssi;
    QList<int> m_samples;
    int m_trend = 0;
    int m_pulse = 0;
    QTimer m_lost;
    QTimer m_ticks;
    TickSound *m_sound = nullptr;
    QMetaObject::Connection m_tagConnection;
    QMetaObject::Connection m_triggerConnection;
};
