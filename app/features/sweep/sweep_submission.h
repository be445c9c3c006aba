#pragma once

#include "features/sweep/sweep_session.h"

#include <QList>
#include <QSet>
#include <QString>

// The records of one submitted sweep, fixed when the user confirms: reads that still arrive while they
// are written change nothing here.
class SweepSubmission {
public:
    static SweepSubmission snapshot(const SweepSession &session, const QString &spaceId);

    int foundCount() const { return int(m_found.size()); }
    int manualCount() const { return int(m_manual.size()); }
    int missingCount() const { return int(m_missing.size()); }

    // Writes every record and status in one transaction; throws and leaves nothing on failure.
    void write(const QString &userId, const QString &submitTime) const;

    // The record of an asset moved into the swept space by a code scan, written on its own.
    static void writeReassignment(const AssetRow &asset, const QString &code, const QString &spaceId,
                                  const QString &userId);

private:
    QString m_spaceId;
    QList<AssetRow> m_found;
    QList<AssetRow> m_manual; // in the order of marking
    QList<AssetRow> m_missing;
};
