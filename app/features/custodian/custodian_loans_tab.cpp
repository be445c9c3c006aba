/*
 * Lists the guest loans requested with status Out and sends the outcome chosen for one.
 * showResolveDialog copies the loan at a row, waits for the sheet, and hands the loan's id and the
 * chosen status to resolveLoanTask, which sends them through the base class and so reloads the
 * list on success. dueTime serves both the due text and the overdue mark, so the two agree on
 * whether a loan has a due time.
 */
#include "features/custodian/custodian_loans_tab.h"

#include "ui/ui_services.h"

namespace {

const QString kNoAsset = QStringLiteral("Unknown Asset");
// Checked by the sheet before it closes and by the tab afterwards, and sent to the server exactly
// as spelled here.
const QStringList kOutcomes{QStringLiteral("Returned"), QStringLiteral("Damaged"), QStringLiteral("Lost")};

QString assetNameOf(const QJsonObject &loan)
{
    return memberText(loan.value("assets").toObject(), QStringLiteral("name"), kNoAsset);
}

} // namespace

CustodianLoansTab::CustodianLoansTab(QObject *parent)
    : CustodianListTab({QStringLiteral("/api/guest-loans/list"),
                        QMap<QString, QString>{{QStringLiteral("status"), QStringLiteral("Out")}},
                        QStringLiteral("loans"), QStringLiteral("Failed to load loans: ")},
                       parent)
{
    setTitle(QStringLiteral("Loans"));
    load();
}

std::optional<QDateTime> CustodianLoansTab::dueTime(const QJsonObject &loan)
{
    // A null, missing or non-text value gives an empty text and so no due time. A date written
    // yyyy-MM-dd fills indexes 0 to 9, which puts the separator at index 10; a bare date has size
    // 10 and skips the replacement below.
    QString text = loan.value("expected_return").toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Servers write the separator as "T" or as a space; a bare date is due at its start.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' ')) text[10] = QLatin1Char('T');
    QDateTime due = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!due.isValid()) due = QDateTime::fromString(text, Qt::ISODate);
    if (!due.isValid()) return std::nullopt;
    return due;
}

bool CustodianLoansTab::isOverdue(const QJsonObject &loan, const QDateTime &now)
{
    const std::optional<QDateTime> due = dueTime(loan);
    // A loan due exactly now is not overdue yet.
    return due && *due < now;
}

QVariantMap CustodianLoansTab::cardFor(const QJsonObject &loan) const
{
    const std::optional<QDateTime> due = dueTime(loan);
    // Day and month carry no leading zero: the 5th of March starts with "Due 5/3/".
    const QString dueText = due ? QStringLiteral("Due %1/%2/%3")
                                      .arg(due->date().day())
                                      .arg(due->date().month())
                                      .arg(due->date().year())
                                : QStringLiteral("No due date");
    return {
        {QStringLiteral("id"), memberText(loan, QStringLiteral("id"), QString())},
        {QStringLiteral("title"), assetNameOf(loan)},
        {QStringLiteral("guest"), memberText(loan, QStringLiteral("guest_name"), QStringLiteral("—")) +
                                      QStringLiteral(" · Room ") +
                                      memberText(loan, QStringLiteral("guest_room"), QStringLiteral("—"))},
        {QStringLiteral("due"), dueText},
        {QStringLiteral("overdue"), isOverdue(loan)}};
}

ScreenAction CustodianLoansTab::showResolveDialog(int row)
{
    if (row < 0 || row >= items().size()) return {};
    // The loan is passed as a copy, so a reload while the sheet is open can move the rows without
    // changing which loan is resolved.
    return showResolveDialogTask(items().at(row).toObject());
}

QCoro::Task<> CustodianLoansTab::showResolveDialogTask(QJsonObject loan)
{
    const Guard guard(this);
    auto *sheet = new LoanResolveSheet(loan);
    const QVariant chosen = co_await UiServices::instance().showSheet(sheet);
    // A sheet closed without a choice gives a text outside kOutcomes, and nothing is sent.
    if (!guard || !kOutcomes.contains(chosen.toString())) co_return;
    const QString id = memberText(loan, QStringLiteral("id"), QString());
    const QString status = chosen.toString();
    co_await guard->resolveLoanTask(id, status);
}

ScreenAction CustodianLoansTab::resolveLoan(const QString &id, const QString &status)
{
    return resolveLoanTask(id, status);
}

QCoro::Task<> CustodianLoansTab::resolveLoanTask(QString id, QString status)
{
    Change change;
    change.method = "POST";
    change.path = QStringLiteral("/api/guest-loans/resolve");
    change.body = QJsonObject{{QStringLiteral("loanId"), id}, {QStringLiteral("status"), status}};
    change.id = id;
    change.done = QStringLiteral("Loan marked as %1.").arg(status);
    change.failure = QStringLiteral("Failed to resolve loan: ");
    co_await send(change);
}

LoanResolveSheet::LoanResolveSheet(const QJsonObject &loan, QObject *parent)
    : Screen(parent), m_assetName(assetNameOf(loan)),
      m_guestLine(QStringLiteral("Guest: ") +
                  memberText(loan, QStringLiteral("guest_name"), QStringLiteral("Guest")) +
                  QStringLiteral(" · Room ") +
                  memberText(loan, QStringLiteral("guest_room"), QStringLiteral("—")))
{
    setTitle(m_assetName);
}

void LoanResolveSheet::choose(const QString &status)
{
    // Any other text is ignored and leaves the sheet open.
    if (kOutcomes.contains(status)) close(status);
}
