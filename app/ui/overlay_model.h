#pragma once

#include "ui/pending_result.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Screen;

// Sheets and dialogs shown above the pages, in the order they were opened (the last one is on top).
// The root view instantiates one popup per row and reports back when it has closed.
class OverlayModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the UI services")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, ScreenRole, PageUrlRole, ArgsRole, OpenRole };
    Q_ENUM(Role)

    struct Entry {
        int id = 0;
        QString kind; // "sheet", "dialog" (a screen), "confirm", "choose", "prompt", "alert"
        Screen *screen = nullptr;
        QPointer<Screen> guard;
        QUrl pageUrl;
        QVariantMap args;
        bool open = true; // false once answered: the view closes it and reports back
        Ui::PendingResult result;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<Entry> &entries() const { return m_entries; }

    // Adds a row and returns its id.
    int append(Entry entry);
    Entry *find(int id);
    Entry *findScreen(const Screen *screen);
    void setClosed(int id);
    void remove(int id);

signals:
    void countChanged();

private:
    int rowOf(int id) const;

    QList<Entry> m_entries;
    int m_nextId = 1;
};
