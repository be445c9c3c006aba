#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The distinct tags of the scan tab in the order first read. New tags are inserted at the end in one
// batch per event-loop turn and a name that arrives changes its one row: a reader reporting thousands
// of reads a second never makes the list rebuild.
class ScanTagsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the scan screen")
public:
    // How the row's title reads, so that the view picks its font without comparing texts.
    enum TitleStyle {
        NameTitle,      // the asset's name
        CodeTitle,      // this system's code, hyphenated
        ForeignTitle,   // another organisation's GS1 tag, by its label
        UnencodedTitle, // "Unencoded"
    };
    Q_ENUM(TitleStyle)

    enum Role {
        TagRole = Qt::UserRole + 1, // the tag as read
        TitleRole,
        TitleStyleRole,
        EncodedRole, // decodes as this system's code
        NameRole,    // "" until the asset's name is known
    };
    Q_ENUM(Role)

    explicit ScanTagsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool contains(const QString &tag) const { return m_rows.contains(tag); }
    int rowOf(const QString &tag) const { return m_rows.value(tag, -1); }
    QString tagAt(int row) const;
    QString titleAt(int row) const;
    // Tags not listed yet, in this order, as one insertion.
    void append(const QStringList &tags);
    // An empty name goes back to the tag's decoded title.
    void setName(const QString &tag, const QString &name);
    void clear();

private:
    struct Entry {
        QString tag;
        QString code; // hyphenated code, GS1 label or ""
        TitleStyle codeStyle;
        bool encoded;
        QString name;
    };

    QList<Entry> m_entries;
    QHash<QString, int> m_rows;
};
