/*
 * Converts between the 24-digit tag code and its five fields, and picks the text shown for a
 * scanned tag. The layout is positional, four groups of 4 digits and one of 8, so generate()
 * forces each field to its width and decode() cuts at fixed offsets. label() tries both this
 * layout and the GS1 decoder, and the length of the input settles which reading wins when both
 * succeed.
 */
#include "core/epc_codec.h"

#include "core/gs1_epc.h"

#include <QStringList>
#include <algorithm>
#include <iterator>

namespace {

constexpr qsizetype codeLength = 24;

// Pads with zeros on the left but never shortens: a value wider than the width keeps all its
// digits.
QString padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

std::optional<DecodedEpc> EpcCodec::decode(const QString &text)
{
    // Only ASCII digits count: other Unicode digits (Arabic-Indic, full-width) are dropped like letters.
    QString digits;
    digits.reserve(codeLength);
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9') continue;
        // A 25th digit ends the scan, so a longer number is refused rather than cut to its first
        // 24 digits.
        if (digits.size() == codeLength) return std::nullopt;
        digits.append(c);
    }
    if (digits.size() != codeLength) return std::nullopt;

    const QString groups[] = {digits.mid(0, 4), digits.mid(4, 4), digits.mid(8, 4), digits.mid(12, 4),
                              digits.mid(16, 8)};
    // Every character is an ASCII digit and no group is wider than 8, so each parses.
    DecodedEpc result;
    result.property = groups[0].toInt();
    result.level = groups[1].toInt();
    result.space = groups[2].toInt();
    result.category = groups[3].toInt();
    result.assetNumber = groups[4].toLongLong();
    result.hyphenated = QStringList(std::begin(groups), std::end(groups)).join(u'-');
    return result;
}

QString EpcCodec::generate(const EpcInput &input)
{
    return dec4(input.property) + dec4(input.level) + dec4(input.space) + dec4(input.category) +
           dec8(input.assetNumber);
}

QString EpcCodec::label(const QString &tag)
{
    // A longer GS1 bank may hold 24 digits among its letters, which decode() alone would take for ours.
    const std::optional<Gs1Identity> identity = Gs1Epc::decode(tag);
    if (identity && tag.trimmed().size() > codeLength) return identity->label;
    // A 96-bit GS1 tag is 24 hex characters, so it reaches this line. If one of them is a letter,
    // fewer than 24 digits remain and the GS1 label below is used; if all are digits, this layout
    // wins.
    if (const std::optional<DecodedEpc> decoded = decode(tag)) return decoded->hyphenated;
    if (identity) return identity->label;
    return tag;
}

QString EpcCodec::formatFloorLevel(int level)
{
    // Must come before the 3000 range, which would otherwise turn 9999 into M7000.
    if (level == 9999) return QStringLiteral("FAR");
    // 3000 gives M001, and 9998 gives M6999 because padded() does not truncate.
    if (level >= 3000) return u'M' + padded(qint64(level) - 2999, 3);
    if (level >= 1000 && level <= 1999) return u'B' + padded(level - 1000, 3);
    if (level == 2000) return QStringLiteral("G");
    // The offset is 1999, not 2000, so the first level above G is L002.
    if (level >= 2001 && level <= 2999) return u'L' + padded(level - 1999, 3);
    if (level >= 1 && level <= 999) return u'O' + padded(level, 3);
    // Only zero and negative levels get here.
    return QString::number(level);
}

int EpcCodec::categoryNumber(const QString &category)
{
    static const QStringList categories = {
        QStringLiteral("HVAC"),      QStringLiteral("Electronics"), QStringLiteral("Linens"),
        QStringLiteral("Furniture"), QStringLiteral("Kitchen"),     QStringLiteral("Security"),
        QStringLiteral("Plumbing"),  QStringLiteral("Lighting"),    QStringLiteral("Vehicles"),
        QStringLiteral("Other"),
    };
    if (category.isEmpty()) return 10;
    // The match is exact and case-sensitive. The number is the list position plus one, so
    // reordering the list would change the category digits of new codes.
    const qsizetype index = categories.indexOf(category);
    return index < 0 ? 1 : int(index) + 1;
}

// Clamping keeps the width at 4: -5 gives 0000 and 12345 gives 9999.
QString EpcCodec::dec4(int value)
{
    return padded(std::clamp(value, 0, 9999), 4);
}

QString EpcCodec::dec8(qint64 value)
{
    return padded(std::clamp<qint64>(value, 0, 99999999), 8);
}
