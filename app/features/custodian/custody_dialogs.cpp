/*
 * Collects the details that transfer and disposal need and hands them back as the result of
 * closing. Setters signal only real changes, and confirming closes with a map while cancelling
 * closes without one.
 */
#include "features/custodian/custody_dialogs.h"

CustodyLoadingSheet::CustodyLoadingSheet(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Fetching asset info..."));
}

CustodyTransferDialog::CustodyTransferDialog(const QList<QVariantMap> &users, QObject *parent)
    : Screen(parent)
{
    setTitle(QStringLiteral("Transfer / Assign Custody"));
    for (const QVariantMap &user : users) {
        // Both lists grow together, so an index chosen among the labels also finds the id.
        m_ids.append(user.value(QStringLiteral("id")).toString());
        m_labels.append(user.value(QStringLiteral("username")).toString());
    }
}

void CustodyTransferDialog::setChosenIndex(int index)
{
    // -1 is accepted and clears the choice, which makes canTransfer false again.
    if (index < -1 || index >= m_ids.size() || index == m_chosen) return;
    m_chosen = index;
    emit chosenIndexChanged();
}

void CustodyTransferDialog::setNotes(const QString &notes)
{
    if (notes == m_notes) return;
    m_notes = notes;
    emit notesChanged();
}

void CustodyTransferDialog::transfer()
{
    if (!canTransfer() || isClosed()) return;
    close(QVariantMap{{QStringLiteral("toUserId"), m_ids.at(m_chosen)},
                      {QStringLiteral("notes"), m_notes.trimmed()}});
}

CustodyDisposeDialog::CustodyDisposeDialog(QObject *parent) : Screen(parent)
{
    setTitle(QStringLiteral("Dispose Asset"));
}

void CustodyDisposeDialog::setReason(const QString &reason)
{
    if (reason == m_reason) return;
    m_reason = reason;
    emit reasonChanged();
}

void CustodyDisposeDialog::requestDisposal()
{
    if (isClosed()) return;
    // An empty reason is let through; the key is still present, which tells it from a cancel.
    close(QVariantMap{{QStringLiteral("reason"), m_reason.trimmed()}});
}
