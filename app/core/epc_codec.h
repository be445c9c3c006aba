#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// The fields of a 24-digit EPC code: property, floor level, space, category (4 digits each) and the
// asset number (8 digits).
struct DecodedEpc {
    int property;
    int level;
    int space;
    int category;
    qint64 assetNumber;
    QString hyphenated;
};

struct EpcInput {
    int property;
    int level;
    int space;
    int category;
    qint64 assetNumber;
};

// Splits, builds and labels the tag codes this system writes. Pure functions; never throws.
class EpcCodec {
public:
    // None unless exactly 24 ASCII digits remain once every other character is dropped.
    static std::optional<DecodedEpc> decode(const QString &text);
    // Always 24 digits: fields outside their width are clamped.
    static QString generate(const EpcInput &input);
    static QString formatFloorLevel(int level);
    // How a read tag is shown: a code of this layout hyphenated, another organisation's GS1 tag by
    // its label (Gs1Epc), anything else as read.
    static QString label(const QString &tag);

    // Category number for codes built on the device: a null or empty category counts as "Other" (10),
    // a category not in the fixed list as 1.
    static int categoryNumber(const QString &category);

    static QString dec4(int value);
    static QString dec8(qint64 value);
};
