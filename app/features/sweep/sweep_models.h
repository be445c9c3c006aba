#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <array>

// The result list of the sweep view: sections in a fixed order, each a heading with its count followed
// by its tiles, shown only while it has tiles. Updated in place: appending a read touches one or two
// rows, and replacing a section emits only the rows that changed.
class SweepResultsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sweep screen")
public:
    // Sections in list order. Only C++ uses them; the view binds to the kinds (QML would see both
    // enums' keys unscoped, and they share names).
    enum Section {
        Found,
        StillExpected,
        Manual,
        Unexpected,
        Missing,
        Registered,
        Untagged,
        Empty,
        SectionCount
    };

    // What a line shows: a heading, or the kind of result its tile stands for.
    enum class Kind { Heading, Found, ManuallyVerified, Unexpected, Missing, Expected, Untagged, Empty };
    Q_ENUM(Kind)

    // One line of the list below its section's heading: an asset tile, an unexpected tag or the
    // empty-space note.
    struct Entry {
        Kind kind = Kind::Empty;
        QString key; // tag key (found, missing, expected, unexpected) or asset id (manual, untagged)
        QVariantMap row;

        bool sameItem(const Entry &other) const { return kind == other.kind && key == other.key; }
    };

    enum Role {
        KindRole = Qt::UserRole + 1, // Kind
        TitleRole,                   // heading text, asset name, or the tag as shown
        SubtitleRole,                // the tag as shown, "No RFID Tag…", or the unexpected tag's lines
        PropertyRole,                // unexpected tags that decode: "Property: 000C"
        TagRole,                     // the tag key (unexpected, found, missing, expected)
        AssetIdRole,
        VerifiedRole, // the tile's toggle is on
        SectionRole,
        RowRole,        // the asset row
        ToneRole,       // the name of its Theme colour ("success", "teal", "warning", "error", "link"), or ""
        IconRole,       // the Material icon's name, "" for headings and the empty note
        VerifiableRole, // an asset tile that can be verified by hand (every asset kind but found)
    };

    explicit SweepResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the section's entries, emitting removals and insertions only for the stretch between
    // the unchanged beginning and end, and data changes for kept entries whose row changed.
    void setSection(Section section, const QList<Entry> &entries);
    // Adds entries at the end of the section in one insertion (its heading appears with the first).
    void append(Section section, const QList<Entry> &entries);
    void clear();

    int entryCount(Section section) const { return int(m_sections[section].size()); }
    const QList<Entry> &entries(Section section) const { return m_sections[section]; }
    // The row a section starts at (its heading, when shown).
    int sectionStart(Section section) const;

    static QString headingText(Section section, int count);
    // The kind's word as the queue and the logs know it: "heading", "found", "manually_verified", …
    static QString kindName(Kind kind);
    static QString tone(Kind kind);
    static QString iconName(Kind kind);
    static QString tagSubtitle(const QVariant &storedTag);
    static QString unexpectedTitle(const QString &tag);
    static QString unexpectedProperty(const QString &tag);

private:
    static bool hasHeading(Section section) { return section != Empty; }
    int rowsOf(Section section) const;
    void locate(int row, Section *section, int *offset) const;
    void headingChanged(Section section);

    std::array<QList<Entry>, SectionCount> m_sections;
    // The counts the headings show; they follow the entries only through headingChanged(), so that a
    // heading never changes without its own dataChanged.
    std::array<int, SectionCount> m_headingCounts{};
};

using SweepEntry = SweepResultsModel::Entry;
