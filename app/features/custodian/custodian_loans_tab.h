#pragma once

#include "features/custodian/custodian_list_tab.h"

#include <QDateTime>
#include <optional>

// "Loans": the guest loans still out, the overdue ones marked, each resolved through a bottom sheet as
// returned, damaged or lost.
class CustodianLoansTab : public CustodianListTab {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")

public:
    explicit CustodianLoansTab(QObject *parent = nullptr);

    // {id, title, guest, due, overdue}: the asset, "guest · Room n", "Due d/m/yyyy" or "No due date".
    QVariantMap cardFor(const QJsonObject &loan) const override;

    ScreenAction loadLoans() { return load(); }
    // Due before now; a loan without a readable due time never is.
    static bool isOverdue(const QJsonObject &loan, const QDateTime &now = QDateTime::currentDateTime());
    static std::optional<QDateTime> dueTime(const QJsonObject &loan);

    // The resolve sheet of the loan at that row; the status chosen there resolves it.
    Q_INVOKABLE ScreenAction showResolveDialog(int row);
    ScreenAction resolveLoan(const QString &id, const QString &status);

private:
    QCoro::Task<> showResolveDialogTask(QJsonObject loan);
    QCoro::Task<> resolveLoanTask(QString id, QString status);
};

// The sheet that resolves one loan; it closes with "Returned", "Damaged" or "Lost", or nothing.
class LoanResolveSheet : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created in C++")
    Q_PROPERTY(QString assetName READ assetName CONSTANT)
    Q_PROPERTY(QString guestLine READ guestLine CONSTANT)

public:
    explicit LoanResolveSheet(const QJsonObject &loan, QObject *parent = nullptr);

    QString pageName() const override { return QStringLiteral("LoanResolveSheetPage"); }
    QString assetName() const { return m_assetName; }
    QString guestLine() const { return m_guestLine; }

    Q_INVOKABLE void choose(const QString &status);

private:
    QString m_assetName;
    QString m_guestLine;
};
