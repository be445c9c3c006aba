#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

struct SpaceRoomState;

// A list of sections, each a heading followed by its lines (asset cards or unexpected tags), read from
// the room's state. Changes are row by row: a find moves one card from one section to another and
// touches the two headings, however large the room.
class SpaceAssetListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the space inventory screen")
public:
    enum class Kind { Heading, Asset, Tag };
    Q_ENUM(Kind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,    // heading text, asset name, or the tag as shown
        SubtitleRole, // the asset's QR code, or the tag key
        ColorRole,    // a Theme.colorNamed() name: the heading's colour
        AssetIdRole,
        RowRole, // the asset row
        StatusRole,
        StatusColorRole,
        FoundRole,
        ChipsRole, // [{text, color}]
        ImageUrlRole,
    };

    struct Section {
        QString heading; // with "%1" for the count when `counted`
        bool counted = false;
        bool hiddenWhenEmpty = false;
        QString color;
        Kind lineKind = Kind::Asset;
        QStringList keys; // asset ids, or tag keys
        // The count the heading shows; it follows the keys only through headingChanged(), so that a
        // heading never changes without its own dataChanged.
        qsizetype shownCount = -1;
    };

    explicit SpaceAssetListModel(const SpaceRoomState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSections(QList<Section> sections);
    void append(int section, const QString &key);
    // Inserts an asset id where the room's name order puts it (the section holds room order).
    void insertInRoomOrder(int section, const QString &assetId);
    // Removes the key; a section in room order is searched by halves.
    bool remove(int section, const QString &key, bool roomOrder);
    // The cards of this asset show its current state again.
    void refreshAsset(const QString &assetId);

    int sectionCount() const { return int(m_sections.size()); }
    const QStringList &keys(int section) const { return m_sections.at(section).keys; }
    QString headingText(int section) const;

private:
    bool headingShown(const Section &section) const;
    int rowsOf(int section) const;
    int sectionStart(int section) const;
    // offset -1 is the heading.
    void locate(int row, int *section, int *offset) const;
    void insertAt(int section, int position, const QString &key);
    void removeAt(int section, int position);
    void headingChanged(int section);
    int roomPosition(const QStringList &keys, const QString &assetId, bool *exact) const;

    const SpaceRoomState *m_state;
    QList<Section> m_sections;
    QHash<QString, QList<int>> m_rowsOfAsset; // filled on demand, forgotten on every structural change
};
