#pragma once

#include "ui/screen.h"
#include "ui/screen_action.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// "Report Issue": a title, a description and an optional photo become a new work order for the asset,
// stored locally with its request queued, and sent to the server at once when it can be reached.
// Closes with true once the order is stored.
class ReportIssueDialog : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString issueTitle READ issueTitle WRITE setIssueTitle NOTIFY issueTitleChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    Q_PROPERTY(QUrl photoUrl READ photoUrl NOTIFY photoChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ReportIssueDialog(QVariantMap asset, QObject *parent = nullptr);

    QString issueTitle() const { return m_issueTitle; }
    void setIssueTitle(const QString &title);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    bool hasPhoto() const { return m_photo.has_value(); }
    QString photoPath() const { return m_photo.value_or(QString()); }
    QUrl photoUrl() const;
    bool busy() const { return m_busy; }

    // The camera (a file on the desktop); a cancelled capture keeps the photo taken before.
    Q_INVOKABLE ScreenAction takePhoto() { return takePhotoTask(); }
    // Nothing with a blank title or while a submission runs. A photo that cannot be uploaded keeps the
    // dialog open with everything in it.
    Q_INVOKABLE ScreenAction submit() { return submitTask(); }
    Q_INVOKABLE void cancel();

signals:
    void issueTitleChanged();
    void descriptionChanged();
    void photoChanged();
    void busyChanged();

private:
    QCoro::Task<> takePhotoTask();
    QCoro::Task<> submitTask();
    void setBusy(bool busy);

    QVariantMap m_asset;
    QString m_issueTitle;
    QString m_description;
    std::optional<QString> m_photo;
    bool m_busy = false;
};
