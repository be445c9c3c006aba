#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The entries of the home screen's drawer, in order, each under its section title. Entries whose screen
// is not registered are left out, and "Pending Approvals" shows only to those who may approve.
class HomeDrawerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")

public:
    // What choosing an entry does.
    enum Action {
        SelectTab,  // select its tab and re-apply the reader trigger
        ShowTab,    // select its tab and leave the trigger as it is
        OpenScreen, // push the screen of its route; the trigger is re-applied when it closes
        Sync,       // the manual synchronisation
        Logout,
        About,
    };
    Q_ENUM(Action)

    enum Role {
        ActionRole = Qt::UserRole + 1,
        NameRole, // a stable name of the entry, for finding it (tests, object names)
        LabelRole,
        IconRole, // a Material icon name
        SectionRole,
        TabRole,   // the tab it selects, or -1
        RouteRole, // the route it opens, or empty
        HighlightedRole,
        EnabledRole,
    };
    Q_ENUM(Role)

    struct Entry {
        QString name;
        QString label;
        QString icon;
        QString section;
        Action action;
        int tab = -1;
        QString route;
    };

    using RouteCheck = std::function<bool(const QString &route)>;
    explicit HomeDrawerModel(RouteCheck routeAvailable, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Null when the row does not exist.
    const Entry *entry(int row) const;
    // The row of the entry with this name, or -1 when it is not shown.
    Q_INVOKABLE int rowOf(const QString &name) const;

    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    bool syncing() const { return m_syncing; }
    void setSyncing(bool syncing);
    void setMayApprove(bool mayApprove);

private:
    bool isShown(const Entry &entry) const;
    void updateRows();
    void changed(const Entry &entry, const QList<int> &roles);

    RouteCheck m_routeAvailable;
    QList<const Entry *> m_rows;
    int m_selectedTab = 0;
    bool m_syncing = false;
    bool m_mayApprove = false;
};
