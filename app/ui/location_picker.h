#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// Three dependent choices read from the local register: a property, one of its floors, one of that
// floor's spaces. Choosing a space hands it to the owner's callback.
class LocationPicker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(LocationPickerController)
    QML_UNCREATABLE("Created by the screen that embeds it")
    Q_PROPERTY(bool hasLocations READ hasLocations NOTIFY propertiesChanged)
    Q_PROPERTY(QVariantList propertyOptions READ propertyOptions NOTIFY propertiesChanged)
    Q_PROPERTY(QVariantList floorOptions READ floorOptions NOTIFY floorsChanged)
    Q_PROPERTY(QVariantList spaceOptions READ spaceOptions NOTIFY spacesChanged)
    Q_PROPERTY(QString selectedPropertyId READ selectedPropertyId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedFloorId READ selectedFloorId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSpaceId READ selectedSpaceId NOTIFY selectionChanged)
    Q_PROPERTY(int propertyIndex READ propertyIndex NOTIFY propertiesChanged)
    Q_PROPERTY(int floorIndex READ floorIndex NOTIFY floorsChanged)
    Q_PROPERTY(int spaceIndex READ spaceIndex NOTIFY spacesChanged)
    Q_PROPERTY(bool floorEnabled READ floorEnabled NOTIFY selectionChanged)
    Q_PROPERTY(bool spaceEnabled READ spaceEnabled NOTIFY selectionChanged)

public:
    using Callback = std::function<void(const QString &spaceId, const QString &propertyCode, int floorLevel,
                                        const QString &spaceName)>;
    // How the picker reads rows; the default runs the statement on the app database at once.
    using RowReader = std::function<QCoro::Task<QList<QVariantMap>>(QString sql, QVariantList params)>;

    explicit LocationPicker(Callback onLocationSelected, QObject *parent = nullptr);

    // Test seam for the timing of reads (an empty reader restores the default).
    static void setRowReaderForTesting(RowReader reader);

    QList<QVariantMap> properties() const { return m_properties; }
    QList<QVariantMap> floors() const { return m_floors; }
    QList<QVariantMap> spaces() const { return m_spaces; }
    bool hasLocations() const { return !m_properties.isEmpty(); }
    QVariantList propertyOptions() const;
    QVariantList floorOptions() const;
    QVariantList spaceOptions() const;
    QString selectedPropertyId() const { return m_propertyId.value_or(QString()); }
    QString selectedFloorId() const { return m_floorId.value_or(QString()); }
    QString selectedSpaceId() const { return m_spaceId.value_or(QString()); }
    int propertyIndex() const { return indexOf(m_properties, m_propertyId); }
    int floorIndex() const { return indexOf(m_floors, m_floorId); }
    int spaceIndex() const { return indexOf(m_spaces, m_spaceId); }
    bool floorEnabled() const { return m_propertyId.has_value(); }
    bool spaceEnabled() const { return m_floorId.has_value(); }

    // The three choices; an empty id is no choice.
    Q_INVOKABLE void onPropertySelected(const QString &id);
    Q_INVOKABLE void onFloorSelected(const QString &id);
    Q_INVOKABLE void onSpaceSelected(const QString &id);

    // Reads the properties again when none is chosen yet (a synchronisation may have brought the
    // first ones).
    QCoro::Task<> reloadIfUnchosen();
    // Starts at the property and floor of an earlier choice; the space is chosen afresh.
    QCoro::Task<> restore(QString propertyId, QString floorId);

    // Awaitable forms of the reads, for tests.
    QCoro::Task<> loadProperties();
    QCoro::Task<> selectProperty(QString id);
    QCoro::Task<> selectFloor(QString id);

signals:
    void propertiesChanged();
    void floorsChanged();
    void spacesChanged();
    void selectionChanged();

private:
    using Self = QPointer<LocationPicker>;

    static QCoro::Task<std::optional<QList<QVariantMap>>> readRows(QString sql, QVariantList params);
    static int indexOf(const QList<QVariantMap> &rows, const std::optional<QString> &id);

    Callback m_onLocationSelected;
    QList<QVariantMap> m_properties;
    QList<QVariantMap> m_floors;
    QList<QVariantMap> m_spaces;
    std::optional<QString> m_propertyId;
    std::optional<QString> m_floorId;
    std::optional<QString> m_spaceId;
    // Each selection counts up its list's generation; a read that returns for an older one is dropped.
    int m_floorGeneration = 0;
    int m_spaceGeneration = 0;
};
