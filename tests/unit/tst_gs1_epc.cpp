// GS1 identities on other organisations' tags: the published example values of each binary scheme,
// and malformed banks that must be refused.
#include "core/epc_codec.h"
#include "core/gs1_epc.h"

#include <QTest>

// The first pair of functions covers banks that decode and the second those that must give no
// identity. The last pair goes through EpcCodec::label, where a tag may be one of our own codes, a
// GS1 identity or neither.
class TstGs1Epc : public QObject {
    Q_OBJECT

private slots:
    void decodesPublishedAndEdgeValues_data();
    void decodesPublishedAndEdgeValues();
    void refusesMalformed_data();
    void refusesMalformed();
    void tagLabel_data();
    void tagLabel();
};

// Each row gives the bank in hexadecimal, then the scheme, the filter value, the URI and the label
// for people. In 3074..., 30 is the header, and the bits of 74 start with 011 and 101: filter 3
// and partition 5, which here means a prefix of 7 digits and an item of 6.
void TstGs1Epc::decodesPublishedAndEdgeValues_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("label");

    QTest::newRow("SGTIN-96 published") << "3074257BF7194E4000001A85"
                                        << "sgtin-96" << 3 << "urn:epc:id:sgtin:0614141.812345.6789"
                                        << "SGTIN: company prefix 0614141, item 812345, serial 6789";
    // Blanks around the bank and small letters are accepted. Partition 6 shortens the prefix to 6
    // digits and gives the item 7, so the leading zero of 0951968 must be kept.
    QTest::newRow("SGTIN-96 lower case, partition 6")
        << " 30396062c3a1a800006b33f4\n"
        << "sgtin-96" << 1 << "urn:epc:id:sgtin:360843.0951968.7025652"
        << "SGTIN: company prefix 360843, item 0951968, serial 7025652";
    // The slash in the serial is escaped as %2F in the URI only; the label shows it as it is.
    QTest::newRow("SGTIN-198 published, escaped serial")
        << "3674257BF6B7A659B2C2BF100000000000000000000000000000"
        << "sgtin-198" << 3 << "urn:epc:id:sgtin:0614141.712345.32a%2Fb"
        << "SGTIN: company prefix 0614141, item 712345, serial 32a/b";
    QTest::newRow("SSCC-96 published") << "3174257BF4499602D2000000"
                                       << "sscc-96" << 3 << "urn:epc:id:sscc:0614141.1234567890"
                                       << "SSCC: company prefix 0614141, serial reference 1234567890";
    QTest::newRow("SGLN-96") << "3274257BF460720000000190"
                             << "sgln-96" << 3 << "urn:epc:id:sgln:0614141.12345.400"
                             << "SGLN: company prefix 0614141, location 12345, extension 400";
    // Partition 0 gives all 12 digits to the prefix and none to the location. The URI keeps the
    // empty part as two dots in a row, while the label leaves the location out.
    QTest::newRow("SGLN-96 without location digits") << "320072FA6468500000000005"
                                                     << "sgln-96" << 0 << "urn:epc:id:sgln:123456789012..5"
                                                     << "SGLN: company prefix 123456789012, extension 5";
    QTest::newRow("GRAI-96") << "3374257BF46072000000B170"
                             << "grai-96" << 3 << "urn:epc:id:grai:0614141.12345.5678"
                             << "GRAI: company prefix 0614141, asset type 12345, serial 5678";
    QTest::newRow("GRAI-170") << "3774257BF46072D5B377187163000000000000000000"
                              << "grai-170" << 3 << "urn:epc:id:grai:0614141.12345.5678abc"
                              << "GRAI: company prefix 0614141, asset type 12345, serial 5678abc";
    QTest::newRow("GIAI-96") << "3474257BF400000000003039"
                             << "giai-96" << 3 << "urn:epc:id:giai:0614141.12345"
                             << "GIAI: company prefix 0614141, asset 12345";
    // The asset is 42 bits, all set: 2^42 - 1 = 4398046511103, which needs more than 32 bits. The
    // prefix is the largest number of 12 digits.
    QTest::newRow("GIAI-96 largest values") << "3423A352943FFFFFFFFFFFFF"
                                            << "giai-96" << 1 << "urn:epc:id:giai:999999999999.4398046511103"
                                            << "GIAI: company prefix 999999999999, asset 4398046511103";
    QTest::newRow("GIAI-202") << "3874257BF58B266D1AC1850C0000000000000000000000000000"
                              << "giai-202" << 3 << "urn:epc:id:giai:0614141.12345ABC"
                              << "GIAI: company prefix 0614141, asset 12345ABC";
    // The percent sign is itself escaped, as %25, so the URI can be read back without ambiguity.
    QTest::newRow("GIAI-202 characters escaped in the URI")
        << "3818789020AF84961A24CF1F3FF4000000000000000000000000"
        << "giai-202" << 0 << "urn:epc:id:giai:123456.A%2FB%25C%22%26%3C%3E%3Fz"
        << "GIAI: company prefix 123456, asset A/B%C\"&<>?z";
    // Eighteen characters are the limit beside a prefix of 12 digits. A row among the malformed
    // banks has one more.
    QTest::newRow("GIAI-202 longest asset of partition 0")
        << "386072FA6468520C183060C183060C183060C183060C10000000"
        << "giai-202" << 3 << "urn:epc:id:giai:123456789012.AAAAAAAAAAAAAAAAAA"
        << "GIAI: company prefix 123456789012, asset AAAAAAAAAAAAAAAAAA";
}

void TstGs1Epc::decodesPublishedAndEdgeValues()
{
    QFETCH(QString, hex);
    QFETCH(QString, scheme);
    QFETCH(int, filter);
    QFETCH(QString, uri);
    QFETCH(QString, label);

    const std::optional<Gs1Identity> identity = Gs1Epc::decode(hex);
    QVERIFY(identity);
    QCOMPARE(identity->scheme, scheme);
    QCOMPARE(identity->filter, filter);
    QCOMPARE(identity->uri, uri);
    QCOMPARE(identity->label, label);
    // Two is the least possible here: the SGLN without location digits still has its prefix and
    // its extension.
    QVERIFY(identity->fields.size() >= 2);
    QCOMPARE(identity->fields.first().name, QStringLiteral("company prefix"));
    // Ties the list of fields to the URI, where the prefix is followed by a dot in every scheme,
    // leading zero included.
    QVERIFY(uri.contains(identity->fields.first().value + QLatin1Char('.')));
}

// Each bank breaks one rule, and most are otherwise close to a valid one, so a decoder that
// skipped a single check would return an identity here.
void TstGs1Epc::refusesMalformed_data()
{
    QTest::addColumn<QString>("hex");

    QTest::newRow("empty") << QString();
    QTest::newRow("one character") << "3";
    QTest::newRow("odd length") << "3074257BF7194E4000001A8";
    QTest::newRow("96 bits and one byte more") << "3074257BF7194E4000001A8500";
    // 24 + 28 = 52 hexadecimal digits, the length of the 202-bit schemes. The header still says 96
    // bits, so the length has to fit the header and not merely some known scheme.
    QTest::newRow("96-bit scheme in a 208-bit bank")
        << QStringLiteral("3074257BF7194E4000001A85") + QString(28, u'0');
    QTest::newRow("202-bit scheme in 96 bits") << "3874257BF58B266D1AC1850C";
    QTest::newRow("not hexadecimal") << "3074257BF7194E4000001AXY";
    // Blanks are dropped only at the ends; removing this one would leave 24 valid digits.
    QTest::newRow("inner blank") << "3074257BF7194E4 000001A85";
    QTest::newRow("full-width digits") << QString(24, QChar(0xFF13));
    QTest::newRow("unknown header") << "E2801170000002AB00000123";
    QTest::newRow("GID-96, not a GS1 key") << "35000007B0001C8000000315";
    // The bits of 7C start with 011 and 111, so the partition is 7, one past the last defined
    // value. Used as a table index unchecked, it would read beyond the end.
    QTest::newRow("partition 7") << "307C00000000000000000000";
    // The 40 bits of the prefix hold 1000000000000, one more than 12 digits can show, so the bits
    // fit but the number does not.
    QTest::newRow("company prefix over 12 digits") << "3463A3529440000000000001";
    // The 20 bits of the item hold 1000000, which has seven digits where partition 5 allows six.
    QTest::newRow("item reference over its digits") << "3074257BF7D0900000000001";
    // The seven-bit codes read A, B and then 1, a control code.
    QTest::newRow("character outside the GS1 set") << "3874257BF60C2020000000000000000000000000000000000000";
    // The codes read A, 0, B. Zero ends the text, so whatever follows it has to be zero as well.
    QTest::newRow("character after the end of the text")
        << "3874257BF6080840000000000000000000000000000000000000";
    // Nineteen characters fit into the bits but exceed the eighteen allowed for partition 0.
    QTest::newRow("asset text longer than its partition allows")
        << "386072FA6468520C183060C183060C183060C183060C18200000";
    QTest::newRow("empty asset text") << "3874257BF4000000000000000000000000000000000000000000";
    // About a million digits; the length alone rules them out.
    QTest::newRow("huge") << QString(1 << 20, u'3');
}

void TstGs1Epc::refusesMalformed()
{
    QFETCH(QString, hex);
    QVERIFY(!Gs1Epc::decode(hex));
}

void TstGs1Epc::tagLabel_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("label");

    QTest::newRow("our own code") << "000120010005000400000123"
                                  << "0001-2001-0005-0004-00000123";
    // 30 is also the SGTIN-96 header, but 24 plain digits are read as our own code first.
    QTest::newRow("our own code that is also hexadecimal of a GS1 header") << "300120010005000400000123"
                                                                           << "3001-2001-0005-0004-00000123";
    QTest::newRow("GS1 tag") << "3474257BF400000000003039"
                             << "GIAI: company prefix 0614141, asset 12345";
    // 24 digits among the letters, which alone would read as one of our codes.
    QTest::newRow("longer GS1 bank holding 24 digits")
        << "3874257BF7239C3B7AB6AF9DA69EDCAACEC5AFA57DB2FC5AEC00"
        << "GIAI: company prefix 0614141, asset d9amu6Wg4ivrUNbktWmKxZv";
    // It has 21 digits and no known header, so neither reading applies and the text comes back
    // unchanged.
    QTest::newRow("unknown tag as read") << "E2801170000002AB00000123"
                                         << "E2801170000002AB00000123";
}

void TstGs1Epc::tagLabel()
{
    QFETCH(QString, tag);
    QFETCH(QString, label);
    // Goes through label and not Gs1Epc::decode, because the choice between the two readings is
    // what these rows are about.
    QCOMPARE(EpcCodec::label(tag), label);
}

QTEST_GUILESS_MAIN(TstGs1Epc)
#include "tst_gs1_epc.moc"
