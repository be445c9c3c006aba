#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class SimulatedReader;

// The demo's remote control of the simulated reader: put it in one of the rooms of the local register
// (its tagged assets answer), take single tags out of range, bring foreign tags in, and press or release
// the trigger.
class ReaderSimulatorPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the host")
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY roomsChanged)
    Q_PROPERTY(QString roomId READ roomId NOTIFY roomChanged)
    Q_PROPERTY(QVariantList tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(int inRangeCount READ inRangeCount NOTIFY tagsChanged)
    Q_PROPERTY(bool triggerPressed READ triggerPressed NOTIFY triggerChanged)

public:
    explicit ReaderSimulatorPanel(std::shared_ptr<SimulatedReader> reader, QObject *parent = nullptr);

    // [{id, label, tagged}] of every room of the local register.
    QVariantList rooms() const { return m_rooms; }
    QString roomId() const { return m_roomId; }
    // [{epc, label, inRange, foreign, rssi}]: the chosen room's tags and the foreign ones added; rssi is
    // the strength (dBm) a tag in range answers with.
    QVariantList tags() const;
    int inRangeCount() const;
    bool triggerPressed() const { return m_triggerPressed; }

    // Where the app window and the panel go on a screen whose free area is `area`: side by side and both
    // inside it. The app window gives up width first (down to what its pages need), the panel keeps its
    // own unless the screen is narrower still; both keep their heights within the area.
    static std::pair<QRect, QRect> sideBySide(const QRect &area, const QSize &app, const QSize &panel);

    Q_INVOKABLE void refreshRooms();
    Q_INVOKABLE void chooseRoom(const QString &spaceId);
    Q_INVOKABLE void setInRange(const QString &epc, bool inRange);
    // How strongly a tag in range answers: nearer the reader is stronger (the tag finder follows it).
    Q_INVOKABLE void setStrength(const QString &epc, int rssi);
    static constexpr int weakestRssi = -90;
    static constexpr int strongestRssi = -25;
    // A tag of no asset in the register: a code of a property the register does not have.
    Q_INVOKABLE QString addForeignTag();
    Q_INVOKABLE void pressTrigger();
    Q_INVOKABLE void releaseTrigger();

signals:
    void roomsChanged();
    void roomChanged();
    void tagsChanged();
    void triggerChanged();

private:
    struct Tag {
        QString epc;
        QString label;
        bool foreign = false;
    };

    std::shared_ptr<SimulatedReader> m_reader;
    QVariantList m_rooms;
    QString m_roomId;
    QList<Tag> m_tags;
    int m_foreignCount = 0;
    bool m_triggerPressed = false;
};
