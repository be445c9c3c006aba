#pragma once

#include <QList>
#include <QString>
#include <optional>

struct Gs1Field {
    QString name;  // "company prefix", "item", "serial", ...
    QString value; // as printed in the label (not URI-escaped)
};

// A GS1 identity read from a tag written by another organisation.
struct Gs1Identity {
    QString scheme; // the binary scheme, e.g. "sgtin-96", "giai-202"
    QString uri;    // the pure-identity URI, e.g. "urn:epc:id:sgtin:0614141.812345.6789"
    QString label;  // e.g. "GIAI: company prefix 0614141, asset 12345"
    int filter = 0;
    QList<Gs1Field> fields;
};

// Decodes the GS1 EPC binary schemes met on other organisations' equipment: SGTIN-96/-198, SSCC-96,
// SGLN-96, GRAI-96/-170, GIAI-96/-202. Pure functions; never throws.
class Gs1Epc {
public:
    // The EPC bank as hexadecimal (either case, blanks around it ignored), exactly as long as the
    // scheme's bits rounded up to whole 16-bit words. None for anything else: another length, a
    // header of no supported scheme, partition 7, a number overflowing its digits, a character
    // outside the GS1 set.
    static std::optional<Gs1Identity> decode(const QString &hex);
};
