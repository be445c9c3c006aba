#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <array>

// One line of the sweep's result list: a section heading, an asset tile, an unexpected tag or the
// empty-space note.
struct SweepEntry {
    QString kind; // "found", "manually_verified", "unexpected", "missing", "expected", "untagged", "empty"
    QString key;  // tag key (found, missing, expected, unexpected) or asset id (manual, untagged)
    QVariantMap row;

    bool sameItem(const SweepEntry &other) const { return kind == other.kind && key == other.key; }
};

// The result list of the sweep view: sections in a fixed order, each a heading with its count followed
// by its tiles, shown only while it has tiles. Updated in place: appending a read touches one or two
// rows, and replacing a section emits only the rows that changed.
class SweepResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sweep screen")
public:
    enum Section { Found, Manual, Unexpected, Missing, Registered, Untagged, Empty, SectionCount };
    Q_ENUM(Section)

    enum Role {
        KindRole = Qt::UserRole + 1, // "heading" or the entry's kind
        TitleRole,                   // heading text, asset name, or the tag as shown
        SubtitleRole,                // the tag as shown, "No RFID Tag…", or the unexpected tag's lines
        PropertyRole,                // unexpected tags that decode: "Property: 000C"
        TagRole,                     // the tag key (unexpected, found, missing, expected)
        AssetIdRole,
        VerifiedRole, // the tile's toggle is on
        SectionRole,
        RowRole, // the asset row
    };

    explicit SweepResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the section's entries, emitting removals and insertions only for the stretch between
    // the unchanged beginning and end, and data changes for kept entries whose row changed.
    void setSection(Section section, const QList<SweepEntry> &entries);
    // Adds entries at the end of the section in one insertion (its heading appears with the first).
    void append(Section section, const QList<SweepEntry> &entries);
    void clear();

    int entryCount(Section section) const { return int(m_sections[section].size()); }
    const QList<SweepEntry> &entries(Section section) const { return m_sections[section]; }
    // The row a section starts at (its heading, when shown).
    int sectionStart(Section section) const;

    static QString headingText(Section section, int count);
    static QString tagSubtitle(const QVariant &storedTag);
    static QString unexpectedTitle(const QString &tag);
    static QString unexpectedProperty(const QString &tag);

private:
    static bool hasHeading(Section section) { return section != Empty; }
    int rowsOf(Section section) const;
    void locate(int row, Section *section, int *offset) const;
    void headingChanged(Section section);

    std::array<QList<SweepEntry>, SectionCount> m_sections;
    // The counts the headings show; they follow the entries only through headingChanged(), so that a
    // heading never changes without its own dataChanged.
    std::array<int, SectionCount> m_headingCounts{};
};
