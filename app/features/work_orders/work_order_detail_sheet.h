#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// The bottom sheet of one work order as it was when opened: its badges, asset, description and photos,
// a photo taken and attached, and the status chips. Whatever it changes ends with the sheet closed and
// the list reloaded through the functions its screen hands it.
class WorkOrderDetailSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QVariantMap workOrder READ workOrder CONSTANT)
    Q_PROPERTY(QString priorityText READ priorityText CONSTANT)
    Q_PROPERTY(QString priorityColor READ priorityColor CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(QString statusColor READ statusColor CONSTANT)
    Q_PROPERTY(QString assetName READ assetName CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QVariantList photos READ photos CONSTANT)
    Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)

public:
    struct Actions {
        std::function<QString(const QString &)> statusColor;
        std::function<void(const QString &id, const QString &status)> updateStatus;
        std::function<void()> viewAsset; // after the sheet has closed
        std::function<void()> reload;
    };

    WorkOrderDetailSheet(QVariantMap workOrder, Actions actions, QObject *parent = nullptr);

    // The named image cache the photos of work orders are kept in.
    static inline const QString kPhotoCache = QStringLiteral("zvhvIebdnWwiyqlPkemvTgq");

    QVariantMap workOrder() const { return m_workOrder; }
    QString priorityText() const;
    QString priorityColor() const;
    QString status() const;
    QString statusColor() const;
    QString assetName() const;
    QString description() const;
    // {"url": where it loads from, "name", "source": the cached image's source}, in list order.
    QVariantList photos() const;
    // {"status", "color", "current"} for every status in the order offered.
    QVariantList statusChoices() const;

    // A status chip: any other than the current one is sent on without waiting and closes the sheet;
    // only the first choice counts.
    Q_INVOKABLE void chooseStatus(const QString &status);
    Q_INVOKABLE void viewAsset();
    // Takes a photo, uploads it, adds it to the work order here and on the server, reloads and closes.
    Q_INVOKABLE ScreenAction attachPhoto() { return pickAndUploadPhoto(); }

private:
    QCoro::Task<> pickAndUploadPhoto();
    QString text(const char *column) const;

    QVariantMap m_workOrder;
    Actions m_actions;
    bool m_done = false;
};
