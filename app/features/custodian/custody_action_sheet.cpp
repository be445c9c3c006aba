/*
 * Works out from the facts of one scan which custody actions to offer. The constructor applies the
 * rules once and fills m_rows; facts, rows and lock then stay as they are, and only the busy flag
 * changes while the sheet is open. A tap enters choose as a row index and leaves as that row's
 * kind in rowChosen, so the sheet itself carries out nothing.
 */
#include "features/custodian/custody_action_sheet.h"

namespace {

// Matched exactly, case included, against the status in the server's reply.
const QString kPending = QStringLiteral("Pending Acceptance");
const QString kActive = QStringLiteral("Active");
const QString kUnassigned = QStringLiteral("Unassigned");

} // namespace

bool CustodyFacts::pendingForMe() const
{
    // An empty status equals no string, so all three predicates are false when there is no custody
    // record.
    return status == kPending && custodianUserId == userId;
}

bool CustodyFacts::activeForMe() const
{
    return status == kActive && custodianUserId == userId;
}

bool CustodyFacts::activeForAnother() const
{
    return status == kActive && custodianUserId != userId;
}

CustodyActionSheet::CustodyActionSheet(CustodyFacts facts, QObject *parent)
    : Screen(parent), m_facts(std::move(facts))
{
    // Reads m_facts because the parameter has been moved from.
    setTitle(hasAsset() ? assetName() : QStringLiteral("QR Code: ") + m_facts.code);
    const std::optional<QString> &status = m_facts.status;
    // The user's own custody is tested before the manager flag, so a manager who holds the asset
    // gets the holder's rows and no "Assign Custody".
    if (m_facts.pendingForMe()) {
        addRow(QStringLiteral("Accept Custody"), QStringLiteral("Confirm you have received this asset"),
               RowKind::Accept);
        addRow(QStringLiteral("Reject Assignment"), QStringLiteral("Decline and return to issuer"),
               RowKind::Reject);
    } else if (m_facts.activeForMe()) {
        addRow(QStringLiteral("Return Asset"), QStringLiteral("Mark as returned to asset pool"),
               RowKind::Return);
        addRow(QStringLiteral("Transfer Custody"), QStringLiteral("Pass to another user or department"),
               RowKind::TransferDialog);
    } else if (!m_facts.activeForAnother() || m_facts.manager) {
        // Example: the asset is Active with user 7 and user 9 scans it. An ordinary user 9 ends in
        // the locked branch; a manager gets Assign, Return, Transfer and, from the last line,
        // Dispose.
        if (m_facts.manager || !status || status == kUnassigned)
            addRow(QStringLiteral("Assign Custody"), {}, RowKind::TransferDialog);
        if (status == kPending) {
            addRow(QStringLiteral("Accept Custody"), {}, RowKind::Accept);
            addRow(QStringLiteral("Reject Assignment"), {}, RowKind::Reject);
        }
        if (status == kActive) {
            addRow(QStringLiteral("Return Asset"), {}, RowKind::Return);
            addRow(QStringLiteral("Transfer Custody"), {}, RowKind::TransferDialog);
        }
    } else {
        m_locked = true;
    }
    // Stands after the branches so that a manager can dispose in whatever state the custody is,
    // with the row at the bottom.
    if (m_facts.manager) addRow(QStringLiteral("Dispose Asset"), {}, RowKind::DisposeDialog);
}

QString CustodyActionSheet::statusLabelFor(const std::optional<QString> &status)
{
    return status ? *status : QStringLiteral("No Custody");
}

CustodyActionSheet::StatusKind CustodyActionSheet::statusKindFor(const std::optional<QString> &status)
{
    if (!status || status == kUnassigned) return StatusKind::Unassigned;
    if (status == kActive) return StatusKind::Active;
    if (status == kPending) return StatusKind::Pending;
    return StatusKind::Other;
}

QString CustodyActionSheet::assetName() const
{
    // No asset, no "name" key and a JSON null all give a null variant and so the fallback text.
    const QVariant name = m_facts.asset ? m_facts.asset->value(QStringLiteral("name")) : QVariant();
    return name.isNull() ? QStringLiteral("Unknown Asset") : name.toString();
}

QString CustodyActionSheet::assetCaption() const
{
    const QVariant category = m_facts.asset ? m_facts.asset->value(QStringLiteral("category")) : QVariant();
    return (category.isNull() ? QString() : category.toString()) + QStringLiteral(" · QR: ") + m_facts.code;
}

QStringList CustodyActionSheet::rowTitles() const
{
    QStringList titles;
    for (const QVariant &row : m_rows)
        titles.append(row.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

void CustodyActionSheet::setBusy(bool busy)
{
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

void CustodyActionSheet::choose(int row)
{
    // The index comes from the view, hence the range check; a closed sheet reports no more taps.
    if (row < 0 || row >= m_rows.size() || isClosed()) return;
    emit rowChosen(static_cast<RowKind>(m_rows.at(row).toMap().value(QStringLiteral("kind")).toInt()));
}

void CustodyActionSheet::addRow(const QString &title, const QString &subtitle, RowKind kind)
{
    // The kind is stored as an int for the variant map and cast back in choose.
    m_rows.append(QVariantMap{{QStringLiteral("title"), title},
                              {QStringLiteral("subtitle"), subtitle},
                              {QStringLiteral("kind"), static_cast<int>(kind)},
                              {QStringLiteral("destructive"), kind == RowKind::DisposeDialog}});
}
