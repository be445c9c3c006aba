/*
 * Reads a GS1 tag, given as hexadecimal, into named fields, a URI and a label. The first byte
 * selects a row of a scheme table, and that row together with the tag's partition value tells how
 * many bits and digits each following part has. A single bit reader walks through the bytes from
 * the front, so the parts must be read in the order in which they lie on the tag. A part that
 * breaks its rules makes the whole decode return nothing; no partial identity is given out.
 */
#include "core/gs1_epc.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

enum class Kind { Sgtin, Sscc, Sgln, Grai, Giai };
enum class Tail { Number, Text, None };

// One table row per binary scheme. decode() handles the schemes through these values and branches
// on the header only for the two GIAI forms, whose asset references are not zero-padded numbers.
struct Scheme {
    // Compared with the first byte of the tag, so it must be unique in the table.
    std::uint8_t header;
    const char *name;
    Kind kind;
    // Length of the scheme with its header, before rounding up to whole 16-bit words.
    int bits;
    // Per partition: the bits and digits (characters for a text tail) of the reference after the
    // company prefix.
    std::array<int, 7> referenceBits;
    std::array<int, 7> referenceDigits;
    Tail tail;
    // Zero when the tail is None, in which case nothing is read for it.
    int tailBits;
};

// Indexed by the partition value, 0 to 6. A longer company prefix leaves less room for the
// reference: with the item tables below, bits always add up to 44 and digits to 13, as in 40 + 4
// and 12 + 1 for partition 0, or 24 + 20 and 7 + 6 for partition 5.
constexpr std::array<int, 7> kPrefixBits = {40, 37, 34, 30, 27, 24, 20};
constexpr std::array<int, 7> kPrefixDigits = {12, 11, 10, 9, 8, 7, 6};

constexpr std::array<int, 7> kItemBits = {4, 7, 10, 14, 17, 20, 24};
constexpr std::array<int, 7> kItemDigits = {1, 2, 3, 4, 5, 6, 7};
constexpr std::array<int, 7> kLocationBits = {1, 4, 7, 11, 14, 17, 21};
constexpr std::array<int, 7> kLocationDigits = {0, 1, 2, 3, 4, 5, 6};

const Scheme kSchemes[] = {
    {0x30, "sgtin-96", Kind::Sgtin, 96, kItemBits, kItemDigits, Tail::Number, 38},
    {0x36, "sgtin-198", Kind::Sgtin, 198, kItemBits, kItemDigits, Tail::Text, 140},
    // SSCC-96 ends in 24 unallocated bits.
    {0x31, "sscc-96", Kind::Sscc, 96, {18, 21, 24, 28, 31, 34, 38}, {5, 6, 7, 8, 9, 10, 11}, Tail::None, 0},
    {0x32, "sgln-96", Kind::Sgln, 96, kLocationBits, kLocationDigits, Tail::Number, 41},
    {0x33, "grai-96", Kind::Grai, 96, kLocationBits, kLocationDigits, Tail::Number, 38},
    {0x37, "grai-170", Kind::Grai, 170, kLocationBits, kLocationDigits, Tail::Text, 112},
    {0x34,
     "giai-96",
     Kind::Giai,
     96,
     {42, 45, 48, 52, 55, 58, 62},
     {13, 14, 15, 16, 17, 18, 19},
     Tail::None,
     0},
    {0x38,
     "giai-202",
     Kind::Giai,
     202,
     {148, 151, 154, 158, 161, 164, 168},
     {18, 19, 20, 21, 22, 23, 24},
     Tail::None,
     0},
};

// The largest EPC bank any supported scheme fills: 208 bits.
constexpr qsizetype kMaxHexLength = 52;

// Hands out bits from the most significant end of each byte and remembers its place between calls.
// There is no bounds check, so the length must be verified before the first read.
class BitReader {
public:
    explicit BitReader(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // At most 64 bits; the caller never reads past the scheme's length.
    std::uint64_t read(int count)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++m_position) {
            // Position 8 is the top bit of byte 1, shifted down by 7; position 15 is its lowest
            // bit, shifted by 0.
            const int bit = (m_bytes[std::size_t(m_position / 8)] >> (7 - m_position % 8)) & 1;
            value = (value << 1) | std::uint64_t(bit);
        }
        return value;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    int m_position = 0;
};

std::optional<std::vector<std::uint8_t>> hexBytes(const QString &text)
{
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(text.size() / 2));
    // -1 means that no first half of a byte is waiting. "3" is stored here as 3, and a following
    // "0" completes the byte 0x30.
    int high = -1;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        int nibble;
        if (u >= u'0' && u <= u'9')
            nibble = u - u'0';
        else if (u >= u'A' && u <= u'F')
            nibble = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            nibble = u - u'a' + 10;
        else
            return std::nullopt;
        if (high < 0) {
            high = nibble;
        } else {
            bytes.push_back(std::uint8_t(high << 4 | nibble));
            high = -1;
        }
    }
    return bytes;
}

// Exact up to 19 digits, the largest count in the numeric rows; 20 would overflow 64 bits.
std::uint64_t powerOfTen(int digits)
{
    std::uint64_t value = 1;
    for (int i = 0; i < digits; ++i)
        value *= 10;
    return value;
}

// A number that must fit its digits, zero-padded to them.
std::optional<QString> paddedNumber(std::uint64_t value, int digits)
{
    // The bits can hold more than the digits allow: 4 bits reach 15, but a one-digit item stops at
    // 9. With zero digits the limit is 1, so only the value 0 passes and gives an empty string.
    if (value >= powerOfTen(digits)) return std::nullopt;
    if (digits == 0) return QString();
    return QString::number(value).rightJustified(digits, u'0');
}

// The GS1 AI character set: ! " % & ' ( ) * + , - . / 0-9 : ; < = > ? A-Z _ a-z.
bool isGs1Character(int c)
{
    if (c >= '0' && c <= '9') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '%' && c <= '/') return true;
    if (c >= ':' && c <= '?') return true;
    return c == '!' || c == '"' || c == '_';
}

// Characters of 7 bits, ended by the first zero character; every bit after it must be zero too.
std::optional<QString> sevenBitText(BitReader &reader, int bits, int maxCharacters)
{
    QString text;
    int left = bits;
    bool ended = false;
    while (left >= 7) {
        const int c = int(reader.read(7));
        left -= 7;
        if (ended) {
            // A character after the terminator means that the padding is not clean, so the text is
            // refused instead of shortened.
            if (c != 0) return std::nullopt;
            continue;
        }
        if (c == 0) {
            ended = true;
            continue;
        }
        if (!isGs1Character(c) || text.size() == maxCharacters) return std::nullopt;
        text.append(QChar(c));
    }
    // Bits that do not fill a whole character are padding too. A 148-bit reference has 21 groups
    // of 7 and one bit over, which must be zero.
    if (left > 0 && reader.read(left) != 0) return std::nullopt;
    // A text part that starts with the terminator holds no reference or serial at all and is
    // refused.
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Escapes the characters of the GS1 set that may not stand as they are in an EPC URI, so "A/1"
// becomes "A%2F1". Their codes are all above 0x0F, which gives two hex digits without padding.
QString uriEscaped(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
        case u'%':
        case u'&':
        case u'/':
        case u'<':
        case u'>':
        case u'?':
            escaped += u'%' + QString::number(int(c.unicode()), 16).toUpper();
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

struct Names {
    const char *uriScheme;
    const char *label;
    const char *reference;
    // Null for the kinds whose rows have Tail::None. decode() uses this pointer to decide whether
    // to add a tail, so it has to agree with the scheme table.
    const char *tail;
};

Names namesOf(Kind kind)
{
    switch (kind) {
    case Kind::Sgtin:
        return {"sgtin", "SGTIN", "item", "serial"};
    case Kind::Sscc:
        return {"sscc", "SSCC", "serial reference", nullptr};
    case Kind::Sgln:
        return {"sgln", "SGLN", "location", "extension"};
    case Kind::Grai:
        return {"grai", "GRAI", "asset type", "serial"};
    case Kind::Giai:
        return {"giai", "GIAI", "asset", nullptr};
    }
    return {};
}

} // namespace

std::optional<Gs1Identity> Gs1Epc::decode(const QString &hex)
{
    // Refuses very long input before trimming copies it; the 64 extra characters leave room for
    // surrounding blanks.
    if (hex.size() > kMaxHexLength + 64) return std::nullopt;
    const QString text = hex.trimmed();
    // At least two characters are needed so that front() below has a byte to read.
    if (text.size() < 2 || text.size() > kMaxHexLength) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes = hexBytes(text);
    if (!bytes) return std::nullopt;

    const Scheme *scheme = nullptr;
    for (const Scheme &candidate : kSchemes) {
        if (candidate.header == bytes->front()) scheme = &candidate;
    }
    if (!scheme) return std::nullopt;
    // 96 stays 96, or 24 hex characters, while 198 becomes 208, or 52 characters. The exact match
    // also guarantees that the reads below stay inside the bytes.
    const int wordBits = (scheme->bits + 15) / 16 * 16;
    if (text.size() * 4 != wordBits) return std::nullopt;

    BitReader reader(std::move(*bytes));
    // Skips the header, already used to pick the row. For a tag starting 30 74, the second byte is
    // 011 101 00 in binary: filter 3, partition 5, then the first two bits of the prefix.
    reader.read(8);
    const int filter = int(reader.read(3));
    const int partition = int(reader.read(3));
    // Three bits can hold 7, but the tables end at index 6.
    if (partition == 7) return std::nullopt;

    const std::optional<QString> prefix =
        paddedNumber(reader.read(kPrefixBits[std::size_t(partition)]), kPrefixDigits[std::size_t(partition)]);
    if (!prefix) return std::nullopt;

    const int referenceBits = scheme->referenceBits[std::size_t(partition)];
    const int referenceDigits = scheme->referenceDigits[std::size_t(partition)];
    QString reference;
    if (scheme->header == 0x38) {
        const std::optional<QString> asset = sevenBitText(reader, referenceBits, referenceDigits);
        if (!asset) return std::nullopt;
        reference = *asset;
    } else if (scheme->header == 0x34) {
        // GIAI-96's asset reference is a plain number, without leading zeros.
        const std::uint64_t asset = reader.read(referenceBits);
        if (asset >= powerOfTen(referenceDigits)) return std::nullopt;
        reference = QString::number(asset);
    } else {
        const std::optional<QString> number = paddedNumber(reader.read(referenceBits), referenceDigits);
        if (!number) return std::nullopt;
        reference = *number;
    }

    QString tail;
    if (scheme->tail == Tail::Number) {
        // A numeric tail is printed without leading zeros and has no digit limit beyond its bit
        // width.
        tail = QString::number(reader.read(scheme->tailBits));
    } else if (scheme->tail == Tail::Text) {
        const std::optional<QString> serial = sevenBitText(reader, scheme->tailBits, scheme->tailBits / 7);
        if (!serial) return std::nullopt;
        tail = *serial;
    }

    const Names names = namesOf(scheme->kind);
    Gs1Identity identity;
    identity.scheme = QString::fromLatin1(scheme->name);
    identity.filter = filter;
    // The fields keep the raw values, and only the URI parts are escaped.
    identity.fields.append({QStringLiteral("company prefix"), *prefix});
    identity.fields.append({QString::fromLatin1(names.reference), reference});
    QStringList uriParts = {*prefix, uriEscaped(reference)};
    if (names.tail) {
        identity.fields.append({QString::fromLatin1(names.tail), tail});
        uriParts.append(uriEscaped(tail));
    }
    identity.uri = QStringLiteral("urn:epc:id:%1:").arg(QLatin1String(names.uriScheme)) +
                   uriParts.join(QLatin1Char('.'));

    QStringList described;
    for (const Gs1Field &field : std::as_const(identity.fields)) {
        // A location reference has no digits under partition 0. Its empty value is left out of the
        // label but stays in the fields and as an empty part of the URI.
        if (!field.value.isEmpty()) described.append(field.name + QLatin1Char(' ') + field.value);
    }
    identity.label = QLatin1String(names.label) + QStringLiteral(": ") + described.join(QStringLiteral(", "));
    return identity;
}
