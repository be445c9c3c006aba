/*
 * Pins down the 24-digit tag code in both directions: decode turns text into five numbers and a
 * hyphenated form, and generate turns five numbers back into text. The tables split the digits as
 * 4-4-4-4-8, so each of the first four parts ends at 9999 and the asset number at 99999999.
 * Decoding is strict about the count of ASCII digits but ignores other characters, while
 * generating never refuses and clamps instead. The round trip joins the two for values inside the
 * ranges. Two smaller tables fix the floor labels and the numbers given to category names.
 */
#include "core/epc_codec.h"

#include <QTest>
#include <limits>

class TstEpcCodec : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void decodeNeverCountsOtherDigits();
    void generateClamps_data();
    void generateClamps();
    void roundTrip_data();
    void roundTrip();
    void formatFloorLevel_data();
    void formatFloorLevel();
    void categoryNumber_data();
    void categoryNumber();
};

// Each row holds the input, whether it decodes, the five parts and the hyphenated text. For
// example, 000120010005000400000123 splits into 0001, 2001, 0005, 0004 and 00000123, which gives
// 1, 2001, 5, 4 and 123.
void TstEpcCodec::decode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("assetNumber");
    QTest::addColumn<QString>("hyphenated");

    const QString code = QStringLiteral("0001-2001-0005-0004-00000123");
    QTest::newRow("plain") << QStringLiteral("000120010005000400000123") << true << 1 << 2001 << 5 << 4
                           << qint64(123) << code;
    QTest::newRow("hyphenated") << code << true << 1 << 2001 << 5 << 4 << qint64(123) << code;
    // Letters, the colon, blanks and the line break are skipped, and the 24 digits left over
    // decide.
    QTest::newRow("blanks and a prefix") << QStringLiteral(" EPC: 0001 2001 0005 0004 00000123\n") << true
                                         << 1 << 2001 << 5 << 4 << qint64(123) << code;
    QTest::newRow("all nines") << QStringLiteral("999999999999999999999999") << true << 9999 << 9999 << 9999
                               << 9999 << qint64(99999999) << QStringLiteral("9999-9999-9999-9999-99999999");
    QTest::newRow("all zeros") << QString(24, u'0') << true << 0 << 0 << 0 << 0 << qint64(0)
                               << QStringLiteral("0000-0000-0000-0000-00000000");

    // Adds a row that must not decode. Its zeros and empty text are only fillers for the columns,
    // since the test returns before comparing them.
    const auto none = [](const char *name, const QString &input) {
        QTest::newRow(name) << input << false << 0 << 0 << 0 << 0 << qint64(0) << QString();
    };
    none("23 digits", QStringLiteral("00012001000500040000012"));
    none("25 digits", QStringLiteral("0001200100050004000001234"));
    none("empty", QString());
    none("no digits", QStringLiteral("no code here"));
    // The text is 24 characters long, but E, A and B are not digits, so only 21 remain.
    none("hex letters", QStringLiteral("E2801170000002AB00000123"));
    none("lowercase hex", QStringLiteral("e2801170000002ab00000123"));
    // Arabic-Indic digits are digits to Unicode but not to a tag code.
    QString arabicIndic;
    // Runs through the ten digits from U+0660 to U+0669. QChar::isDigit accepts them, so a decoder
    // built on it would wrongly count 24.
    for (int i = 0; i < 24; ++i)
        arabicIndic.append(QChar(0x0660 + i % 10));
    none("Arabic-Indic digits", arabicIndic);
    none("full-width digits", QString(24, QChar(0xFF11)));
    none("very long digits", QString(200000, u'7'));
    // With 100000 more digits in front, the whole text is refused; the decoder must not pick the
    // last 24. The next row has equally long noise without digits and decodes.
    none("long before a 24-digit code", QString(100000, u'1') + QStringLiteral("000120010005000400000123"));
    QTest::newRow("very long noise around a code")
        << QString(100000, u'x') + QStringLiteral("000120010005000400000123") + QString(100000, u'-') << true
        << 1 << 2001 << 5 << 4 << qint64(123) << code;
}

void TstEpcCodec::decode()
{
    QFETCH(QString, input);
    QFETCH(bool, valid);

    const std::optional<DecodedEpc> decoded = EpcCodec::decode(input);
    // Has to come before the fields are read, because an empty optional must not be dereferenced.
    QCOMPARE(decoded.has_value(), valid);
    if (!valid) return;
    QTEST(decoded->property, "property");
    QTEST(decoded->level, "level");
    QTEST(decoded->space, "space");
    QTEST(decoded->category, "category");
    QTEST(decoded->assetNumber, "assetNumber");
    QTEST(decoded->hyphenated, "hyphenated");
}

void TstEpcCodec::decodeNeverCountsOtherDigits()
{
    // 24 ASCII digits interleaved with Arabic-Indic and Devanagari ones: only the ASCII ones are read.
    QString mixed;
    // After the loop the text has 72 characters, three for each ASCII digit, and a decoder that
    // counted all of them would refuse it.
    const QString ascii = QStringLiteral("000120010005000400000123");
    for (const QChar c : ascii) {
        mixed.append(c);
        mixed.append(QChar(0x0669));
        mixed.append(QChar(0x0967));
    }
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(mixed);
    QVERIFY(decoded);
    QCOMPARE(decoded->hyphenated, QStringLiteral("0001-2001-0005-0004-00000123"));
}

// Out-of-range parts are moved to the nearest limit and never spill into their neighbours, so the
// code keeps its 24 digits whatever comes in.
void TstEpcCodec::generateClamps_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("assetNumber");
    QTest::addColumn<QString>("expected");

    QTest::newRow("in range") << 1 << 2001 << 5 << 4 << qint64(123)
                              << QStringLiteral("000120010005000400000123");
    // 12345 becomes 9999 and -7 becomes 0, while the parts between them stay as they are.
    QTest::newRow("property too large, number negative")
        << 12345 << 2001 << 5 << 4 << qint64(-7) << QStringLiteral("999920010005000400000000");
    QTest::newRow("negatives become zero") << -1 << -2000 << -5 << -4 << qint64(-1) << QString(24, u'0');
    // Clamping gives 99999999; cutting the number to eight digits would give 12345678 or 23456789.
    QTest::newRow("number too large")
        << 0 << 0 << 0 << 0 << qint64(123456789) << QStringLiteral("000000000000000099999999");
    // The parts become 9999, 0000, 9999, 9999 and 99999999: 10000 is one too many, and 9999 is
    // still allowed.
    QTest::newRow("int extremes") << std::numeric_limits<int>::max() << std::numeric_limits<int>::min()
                                  << 10000 << 9999 << std::numeric_limits<qint64>::max()
                                  << QStringLiteral("999900009999999999999999");
    // This value has no positive counterpart in 64 bits, so the clamp cannot rely on negating it.
    QTest::newRow("qint64 minimum") << 0 << 0 << 0 << 0 << std::numeric_limits<qint64>::min()
                                    << QString(24, u'0');
}

void TstEpcCodec::generateClamps()
{
    QFETCH(int, property);
    QFETCH(int, level);
    QFETCH(int, space);
    QFETCH(int, category);
    QFETCH(qint64, assetNumber);

    const QString code = EpcCodec::generate({property, level, space, category, assetNumber});
    QTEST(code, "expected");
    QCOMPARE(code.size(), 24);
}

// Rows must stay within 0 to 9999 and 0 to 99999999. Anything beyond is clamped by generate and
// would not come back equal.
void TstEpcCodec::roundTrip_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("category");
    QTest::addColumn<qint64>("assetNumber");

    QTest::newRow("zeros") << 0 << 0 << 0 << 0 << qint64(0);
    QTest::newRow("typical") << 12 << 2003 << 140 << 10 << qint64(4567);
    QTest::newRow("maxima") << 9999 << 9999 << 9999 << 9999 << qint64(99999999);
    QTest::newRow("basement") << 7 << 1000 << 1 << 1 << qint64(1);
}

void TstEpcCodec::roundTrip()
{
    QFETCH(int, property);
    QFETCH(int, level);
    QFETCH(int, space);
    QFETCH(int, category);
    QFETCH(qint64, assetNumber);

    const QString code = EpcCodec::generate({property, level, space, category, assetNumber});
    const std::optional<DecodedEpc> decoded = EpcCodec::decode(code);
    QVERIFY(decoded);
    QCOMPARE(decoded->property, property);
    QCOMPARE(decoded->level, level);
    QCOMPARE(decoded->space, space);
    QCOMPARE(decoded->category, category);
    QCOMPARE(decoded->assetNumber, assetNumber);
    // The hyphens are the only difference between the two spellings; remove works in place, hence
    // the copy.
    QCOMPARE(QString(decoded->hyphenated).remove(u'-'), code);
}

void TstEpcCodec::formatFloorLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("label");

    // The thousands choose the letter and the rest is padded to at least three digits. B counts
    // from 0, so 1002 is B002, while L and M count one higher: 2010 gives 10 + 1 = L011 and 3500
    // gives M501. 2000 itself is G, 1 to 999 take O, and zero and negatives stay plain numbers.
    // 9999 is FAR and must be tested before the M range, where it would read M7000.
    const std::pair<int, const char *> table[] = {
        {9999, "FAR"},
        {3000, "M001"},
        {3500, "M501"},
        {9998, "M6999"},
        {1000, "B000"},
        {1002, "B002"},
        {1999, "B999"},
        {2000, "G"},
        {2001, "L002"},
        {2010, "L011"},
        {2999, "L1000"},
        {999, "O999"},
        {5, "O005"},
        {1, "O001"},
        {0, "0"},
        {-1, "-1"},
        {-2000, "-2000"},
        {std::numeric_limits<int>::max(), "M2147480648"},
        {std::numeric_limits<int>::min(), "-2147483648"},
    };
    // The level doubles as the row name, so a failure names the number that broke.
    for (const auto &[level, label] : table)
        QTest::addRow("%d", level) << level << QString::fromLatin1(label);
}

void TstEpcCodec::formatFloorLevel()
{
    QFETCH(int, level);
    QTEST(EpcCodec::formatFloorLevel(level), "label");
}

void TstEpcCodec::categoryNumber_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("number");

    // The order is the expectation: the position plus one is the number, so HVAC is 1, Furniture
    // is 4 and Other is 10. The loop bound below has to follow the length of the list.
    const char *list[] = {"HVAC",     "Electronics", "Linens",   "Furniture", "Kitchen",
                          "Security", "Plumbing",    "Lighting", "Vehicles",  "Other"};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(list[i]) << QString::fromLatin1(list[i]) << i + 1;
    // A missing category counts as Other, 10, whether the string is null or merely empty.
    QTest::newRow("without a category") << QString() << 10;
    QTest::newRow("empty") << QStringLiteral("") << 10;
    // A name that is present but not matched exactly gets 1, the same number as HVAC. Case and
    // surrounding blanks count, so even " Other" ends up here and not at 10.
    QTest::newRow("unknown") << QStringLiteral("Gardening") << 1;
    QTest::newRow("case differs") << QStringLiteral("furniture") << 1;
    QTest::newRow("padded") << QStringLiteral(" Other") << 1;
}

void TstEpcCodec::categoryNumber()
{
    QFETCH(QString, category);
    QTEST(EpcCodec::categoryNumber(category), "number");
}

// The codec works on plain values, so no application object is created.
QTEST_APPLESS_MAIN(TstEpcCodec)
#include "tst_epc_codec.moc"
