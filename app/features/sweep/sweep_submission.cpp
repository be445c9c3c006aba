/*
 * Turns the findings into records in two steps: snapshot copies the rows out of the session, and
 * write hands those copies to the asset register as one batch, each with its kind of finding and a
 * status.
 */
#include "features/sweep/sweep_submission.h"

#include "core/asset_register.h"

SweepSubmission SweepSubmission::snapshot(const SweepSession &session, const QString &spaceId)
{
    SweepSubmission submission;
    submission.m_spaceId = spaceId;
    submission.m_found = session.found.values();
    // A verification of an asset that was also found by RFID has no row left to submit.
    session.verified.forEach([&](const QString &assetId, bool) {
        if (std::optional<AssetRow> row = session.verifiableRow(assetId)) submission.m_manual.append(*row);
    });
    // Verified rows are left out here, so a missing asset confirmed by hand goes in as manual and
    // not also as missing.
    submission.m_missing = session.filteredMissing();
    return submission;
}

void SweepSubmission::write(const QString &userId, const QString &submitTime) const
{
    QList<AssetFinding> findings;
    findings.reserve(m_found.size() + m_manual.size() + m_missing.size());
    for (const AssetRow &asset : m_found)
        findings.append({QStringLiteral("rfid"), asset, AssetRegister::statusOf(asset)});
    for (const AssetRow &asset : m_manual)
        findings.append({QStringLiteral("manual"), asset, AssetRegister::statusOf(asset)});
    // Only these get a fixed status; found and manual rows pass on what statusOf gives.
    for (const AssetRow &asset : m_missing)
        findings.append({QStringLiteral("missing"), asset, QStringLiteral("Missing")});
    AssetRegister::recordFindings(findings, m_spaceId, userId, submitTime);
}
