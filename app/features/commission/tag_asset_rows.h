#pragma once

#include "core/tag_commissioning.h"

#include <QString>
#include <QVariantList>

// The entries of a pending/done asset list as the views draw them: a heading per non-empty group, then
// one entry per asset ({"kind": "asset", "assetId", "title", "code", "done"}).
namespace TagAssetRows {

QVariantList build(const TagCommissioning::Split &split, const QString &pendingHeading,
                   const QString &doneHeading);

} // namespace TagAssetRows
