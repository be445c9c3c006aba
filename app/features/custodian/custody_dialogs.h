#pragma once

#include "ui/screen.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Shown while a scanned code is looked up on the server; the scan tab closes it.
class CustodyLoadingSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    explicit CustodyLoadingSheet(QObject *parent = nullptr);
    QString pageName() const override { return QStringLiteral("CustodyLoadingSheetPage"); }
    bool dismissible() const override { return false; }
    QString text() const { return QStringLiteral("Fetching asset info..."); }
};

// "Transfer / Assign Custody": a recipient from the local users and optional notes. Closes with
// {"toUserId", "notes" (trimmed)} on "Transfer", with nothing on "Cancel".
class CustodyTransferDialog : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QStringList recipients READ recipients CONSTANT)
    Q_PROPERTY(int chosenIndex READ chosenIndex WRITE setChosenIndex NOTIFY chosenIndexChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool canTransfer READ canTransfer NOTIFY chosenIndexChanged)

public:
    // Rows of the users table: "id" is the value, "username" the label.
    explicit CustodyTransferDialog(const QList<QVariantMap> &users, QObject *parent = nullptr);
    QString pageName() const override { return QStringLiteral("CustodyTransferDialogPage"); }

    QStringList recipients() const { return m_labels; }
    int chosenIndex() const { return m_chosen; }
    void setChosenIndex(int index);
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    bool canTransfer() const { return m_chosen >= 0; }

    Q_INVOKABLE void transfer();
    Q_INVOKABLE void cancel() { close(); }

signals:
    void chosenIndexChanged();
    void notesChanged();

private:
    QStringList m_ids;
    QStringList m_labels;
    int m_chosen = -1;
    QString m_notes;
};

// "Dispose Asset": a reason, then a red "Request Disposal". Closes with {"reason" (trimmed)} on it.
class CustodyDisposeDialog : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY reasonChanged)

public:
    explicit CustodyDisposeDialog(QObject *parent = nullptr);
    QString pageName() const override { return QStringLiteral("CustodyDisposeDialogPage"); }

    QString reason() const { return m_reason; }
    void setReason(const QString &reason);

    Q_INVOKABLE void requestDisposal();
    Q_INVOKABLE void cancel() { close(); }

signals:
    void reasonChanged();

private:
    QString m_reason;
};
