#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Screen;

// One tab of the home screen: where its screen is registered, what the bottom bar shows, and whether
// the reader's hardware trigger scans while it is showing.
struct HomeTab {
    QString route;
    QString label;
    QString icon; // a Material icon name
    bool triggerOn = false;
};

namespace HomeTabs {
// In bottom-bar order; the index is VelquinHome::Tab.
const QList<HomeTab> &all();
bool isValid(int index);
const HomeTab &at(int index);

// The screen `host` shows for a tab: the one its route builds, or a placeholder with the tab's label
// while no screen is registered for it.
Screen *createScreen(const HomeTab &tab, Screen *host);
// {screen, page}: what a workspace's tab area loads for the screen.
QVariantMap view(Screen *screen);
// A tab screen another one replaced: closed now, deleted after its page, which the view let go of
// while handling the change.
void retire(QPointer<Screen> screen);
} // namespace HomeTabs

// The tabs table as the bottom bar reads it.
class HomeTabModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")

public:
    enum Role { RouteRole = Qt::UserRole + 1, LabelRole, IconRole, TriggerOnRole };
    Q_ENUM(Role)

    explicit HomeTabModel(QObject *parent = nullptr);
    // Another workspace's tabs, in bottom-bar order.
    HomeTabModel(QList<HomeTab> tabs, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<HomeTab> m_tabs;
};
