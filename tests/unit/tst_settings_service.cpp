/*
 * Runs the settings service against real storage that belongs to one test alone, and checks both
 * what callers read back and where the values lie. Before each test or data row, `init` points the
 * service at a new INI file and installs a new secure storage; `cleanup` then wipes both through
 * the service itself. The tests write through the service and look behind it, at single keys, at
 * the bytes of the file and at the installed storage. The preferences path and the installed
 * storage are shared by the whole process, so a test that moves them relies on `cleanup` and the
 * next `init` to set them again.
 */
#include "core/errors.h"
#include "core/settings_service.h"
#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// At namespace scope because a Qt message handler is a plain function pointer and cannot carry a
// list of its own.
QStringList capturedLog;

// While installed, this takes the place of Qt's own output: messages are kept and not printed. The
// category goes in front of the text so that a test can tell which part of the program spoke.
void captureMessage(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // A message without a category gives a line that starts with the space.
    capturedLog.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') +
                       message);
}

} // namespace

namespace QTest {
// QCOMPARE prints both sides through this when optionals differ. It has to be in namespace QTest
// and ahead of the first comparison that uses it.
template <> char *toString(const std::optional<QString> &value)
{
    // The caller frees the text with `delete[]`, so even the fixed text must be a copy made by
    // `qstrdup`. Absent stays distinct from an empty text, which prints as a pair of quotes.
    return value ? QTest::toString(*value) : qstrdup("(absent)");
}
} // namespace QTest

// Qt Test runs the private slots in the order of their declaration.
// `defaultPreferencesIgnoreApplicationNames` changes the application's names and comes last, so no
// other test sees them.
class TestSettingsService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshInstallReadsAbsent();
    void serverUrlIsKeptAsEntered();
    void valuesAreOnDiskAfterEachWrite();
    void tokenLivesInSecureStorageOnly();
    void saveUserStoresRolesAsNativeList_data();
    void saveUserStoresRolesAsNativeList();
    void confirmTagKeepsFirstConfirmationOrder();
    void confirmTagOnDamagedText();
    void confirmedTagIdsFromStoredText_data();
    void confirmedTagIdsFromStoredText();
    void clearAuthKeepsSyncState();
    void clearAllSyncAndAuthKeepsOnlyServerUrl();
    void lastSyncBelongsToItsUser_data();
    void lastSyncBelongsToItsUser();
    void legacyTokenMovesToSecureStorage();
    void legacyTokenDoesNotOutliveLogout_data();
    void legacyTokenDoesNotOutliveLogout();
    void offlineVerifiersPerUser();
    void secretsNeverReachTheLog();
    void preferencesWriteFailureReachesCaller();
    void defaultPreferencesIgnoreApplicationNames();

private:
    // An invalid QVariant means that the key is missing, which a getter of the service could hide
    // behind a default.
    QVariant rawPreference(const QString &key) const;
    void setRawPreference(const QString &key, const QVariant &value) const;
    // The only helper that proves a value is on disk: QSettings objects for one file share their
    // unsaved changes within a process.
    QByteArray preferencesBytes() const;

    // Holds the files of all rounds and is deleted with the test object.
    QTemporaryDir m_dir;
    QString m_preferencesPath;
    // Written only when the keyring does not answer, so its existence tells which store took the
    // token.
    QString m_fallbackPath;
    // Kept under its concrete type, next to the installed pointer, so that a test can ask whether
    // the fallback is in use.
    std::shared_ptr<KeychainSecureStorage> m_storage;
    // Counts the runs of `init`, data rows included, and makes the file and service names unique.
    int m_round = 0;
};

// A failure here stops the whole run, as no test could place its files without the folder.
void TestSettingsService::initTestCase()
{
    // Comes before the first use of a standard path. The last test relies on it to stay away from
    // the user's real preferences.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

// Qt Test calls this before each data row too, so a row never starts with the values of the one
// before.
void TestSettingsService::init()
{
    // Raised before it is used: the first run works with preferences-1.ini and secure-1.json, the
    // next with preferences-2.ini and secure-2.json.
    ++m_round;
    m_preferencesPath = m_dir.filePath(QStringLiteral("preferences-%1.ini").arg(m_round));
    SettingsService::setPreferencesFileForTesting(m_preferencesPath);
    // A service of its own per test keeps the real keyring's entries apart from ours and from each other.
    const QString service =
        QStringLiteral("velquin_mobile_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_round);
    // A new name per round also lets a test read the mere existence of the file as a sign that
    // this round wrote it.
    m_fallbackPath = m_dir.filePath(QStringLiteral("secure-%1.json").arg(m_round));
    m_storage =
        std::make_shared<KeychainSecureStorage>(service, std::make_shared<FileSecureStorage>(m_fallbackPath));
    // From here `SecureStorage::instance()` leads to the same store the service uses, which lets
    // tests check an entry without the service.
    SecureStorage::install(m_storage);
}

// Runs after failed tests as well. The path is set again first because two tests leave the service
// on another one; on the unwritable path the wipe itself would throw. The server URL outlives the
// wipe, but only in the temporary folder.
void TestSettingsService::cleanup()
{
    // Leaves nothing behind in the keyring.
    SettingsService::setPreferencesFileForTesting(m_preferencesPath);
    await(SettingsService::clearAllSyncAndAuth());
}

// Goes past the service and its getters, with the format the test file is written in. The value
// keeps the type QSettings gives it, which the roles test depends on.
QVariant TestSettingsService::rawPreference(const QString &key) const
{
    return QSettings(m_preferencesPath, QSettings::IniFormat).value(key);
}

// Puts a value in place that the service would not write itself, such as damaged text or a token
// in the plain preferences.
void TestSettingsService::setRawPreference(const QString &key, const QVariant &value) const
{
    QSettings settings(m_preferencesPath, QSettings::IniFormat);
    settings.setValue(key, value);
    // Brings the value to the file at once, so a later look at the bytes does not depend on when
    // QSettings would save it.
    settings.sync();
}

// A file that is missing or cannot be opened reads as empty, so a check that some text is not
// contained holds for it too.
QByteArray TestSettingsService::preferencesBytes() const
{
    QFile file(m_preferencesPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Absent has two forms here: single values come back as `std::nullopt`, the collections as empty
// ones. Callers need no check for a missing list.
void TestSettingsService::freshInstallReadsAbsent()
{
    QCOMPARE(await(SettingsService::getServerUrl()), std::nullopt);
    QCOMPARE(await(SettingsService::getToken()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserId()), std::nullopt);
    QCOMPARE(await(SettingsService::getUsername()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserRole()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserRoles()), QStringList());
    QCOMPARE(await(SettingsService::getLastSync()), std::nullopt);
    // The key itself must be missing. An owner stored as empty text would be a valid QVariant and
    // fail here.
    QVERIFY(!rawPreference(QStringLiteral("last_synced_by")).isValid());
    QCOMPARE(await(SettingsService::getConfirmedTagIds()), QSet<QString>());
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u1"))), std::nullopt);
}

// The final slash, the scheme and the port have to come back unchanged, and the second address
// replaces the first. Code that builds request paths therefore has to cope with both forms.
void TestSettingsService::serverUrlIsKeptAsEntered()
{
    await(SettingsService::setServerUrl(QStringLiteral("https://assets.example.org/")));
    QCOMPARE(await(SettingsService::getServerUrl()), QStringLiteral("https://assets.example.org/"));
    await(SettingsService::setServerUrl(QStringLiteral("http://10.0.0.5:8000")));
    QCOMPARE(await(SettingsService::getServerUrl()), QStringLiteral("http://10.0.0.5:8000"));
}

// Each look at the bytes follows directly on the awaited write, with no event loop turn between,
// so the task may finish only once the file is written.
void TestSettingsService::valuesAreOnDiskAfterEachWrite()
{
    await(SettingsService::setServerUrl(QStringLiteral("http://srv")));
    // Slashes and colons stand unescaped in an INI value, which is why the plain text can be
    // searched for.
    QVERIFY(preferencesBytes().contains("server_url=http://srv"));
    await(SettingsService::setLastSync(QStringLiteral("2024-05-01T10:00:00.000Z")));
    QVERIFY(preferencesBytes().contains("last_synced_at=2024-05-01T10:00:00.000Z"));
    await(SettingsService::clearAllSyncAndAuth());
    // Removal has to reach the disk in the same way as a new value.
    QVERIFY(!preferencesBytes().contains("last_synced_at"));
}

// Checks the token from three sides: through the service, in the secure storage, and by its
// absence from the preferences.
void TestSettingsService::tokenLivesInSecureStorageOnly()
{
    const QString token = QStringLiteral("tok-6f1d2a9e");
    await(SettingsService::setToken(token));
    QCOMPARE(await(SettingsService::getToken()), token);
    QCOMPARE(await(SecureStorage::instance().read(QStringLiteral("auth_token"))), token);
    // Searches the whole file, so a copy under some other key would be found too; the next check
    // covers the usual key.
    QVERIFY(!preferencesBytes().contains(token.toUtf8()));
    QVERIFY(!rawPreference(QStringLiteral("auth_token")).isValid());
    // Without a keyring the file stands in; where one is required, the token must be in it.
    if (qEnvironmentVariableIntValue("VELQUIN_REQUIRE_KEYRING") == 1) {
        // Only the value 1 turns this on; unset counts as 0, so a machine without a keyring still
        // passes.
        QVERIFY2(!m_storage->isUsingFallback(),
                 "VELQUIN_REQUIRE_KEYRING is set, but the keyring did not answer");
        // Checked as well as the flag, since the file would show a write that went to the
        // fallback.
        QVERIFY(!QFile::exists(m_fallbackPath));
    }
}

// The rows cover the sizes where a list easily changes its form in an INI file: none, one and
// several.
void TestSettingsService::saveUserStoresRolesAsNativeList_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::newRow("none") << QStringList();
    QTest::newRow("custodian") << QStringList{QStringLiteral("velquin_custodian")};
    QTest::newRow("two") << QStringList{QStringLiteral("velquin_custodian"),
                                        QStringLiteral("velquin_manager")};
    // Joined by commas and split again, these three roles would come back as four: "a", "b", " c d
    // " and an empty one. A native list keeps the comma, the outer spaces and the empty entry.
    QTest::newRow("comma and space inside a role")
        << QStringList{QStringLiteral("a,b"), QStringLiteral(" c d "), QStringLiteral("")};
}

// The single role and the list are separate values: the role reads back the same in each row, even
// where the list is empty.
void TestSettingsService::saveUserStoresRolesAsNativeList()
{
    QFETCH(QStringList, roles);
    await(SettingsService::saveUser(QStringLiteral("u-42"), QStringLiteral("jdoe"),
                                    QStringLiteral("velquin_manager"), roles));
    QCOMPARE(await(SettingsService::getUserId()), QStringLiteral("u-42"));
    QCOMPARE(await(SettingsService::getUsername()), QStringLiteral("jdoe"));
    QCOMPARE(await(SettingsService::getUserRole()), QStringLiteral("velquin_manager"));
    QCOMPARE(await(SettingsService::getUserRoles()), roles);
    // The INI format writes a list of one like plain text, so its type says nothing after reading.
    // From two entries on it comes back as a QStringList.
    if (roles.size() > 1) {
        // A list, not one joined text.
        QCOMPARE(rawPreference(QStringLiteral("user_roles")).metaType(), QMetaType::fromType<QStringList>());
    }
}

// The ids are one comma-separated text, and a new id goes to its end. Confirming "A" again leaves
// "A,B" as it is and does not move "A" to the back.
void TestSettingsService::confirmTagKeepsFirstConfirmationOrder()
{
    await(SettingsService::confirmTag(QStringLiteral("A")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral("A"));
    await(SettingsService::confirmTag(QStringLiteral("B")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral("A,B"));
    await(SettingsService::confirmTag(QStringLiteral("A")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral("A,B"));
    // Ids are compared with case, so "a" is a third id beside "A".
    await(SettingsService::confirmTag(QStringLiteral("a")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral("A,B,a"));
    QCOMPARE(await(SettingsService::getConfirmedTagIds()),
             (QSet<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("a")}));
}

// Writing works on the text as found, stray commas included, while reading skips the empty parts.
// So a damaged text loses no id and needs no repair first.
void TestSettingsService::confirmTagOnDamagedText()
{
    setRawPreference(QStringLiteral("confirmed_tags"), QStringLiteral(",A,,B,"));
    // "A" is already one of the parts, so nothing is written and the stray commas stay.
    await(SettingsService::confirmTag(QStringLiteral("A")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral(",A,,B,"));
    // The separator is added even though the text already ends in one: ",A,,B," plus ",C" gives
    // ",A,,B,,C". The empty part in between is dropped on reading.
    await(SettingsService::confirmTag(QStringLiteral("C")));
    QCOMPARE(rawPreference(QStringLiteral("confirmed_tags")).toString(), QStringLiteral(",A,,B,,C"));
    QCOMPARE(await(SettingsService::getConfirmedTagIds()),
             (QSet<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

// Empty parts vanish and repeats merge, but case counts: "A,B,A" has three parts and two ids,
// while "A,a" has two of each.
void TestSettingsService::confirmedTagIdsFromStoredText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QSet<QString>>("expected");
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    QTest::newRow("empty text") << QString() << QSet<QString>();
    QTest::newRow("only commas") << QStringLiteral(",,,") << QSet<QString>();
    QTest::newRow("one") << a << QSet<QString>{a};
    QTest::newRow("messy commas") << QStringLiteral(",A,,B,") << QSet<QString>{a, b};
    QTest::newRow("duplicates collapse") << QStringLiteral("A,B,A") << QSet<QString>{a, b};
    QTest::newRow("case kept") << QStringLiteral("A,a") << QSet<QString>{a, QStringLiteral("a")};
}

// The text is stored past the service, so reading is tested on forms that `confirmTag` would not
// produce.
void TestSettingsService::confirmedTagIdsFromStoredText()
{
    QFETCH(QString, stored);
    QFETCH(QSet<QString>, expected);
    setRawPreference(QStringLiteral("confirmed_tags"), stored);
    QCOMPARE(await(SettingsService::getConfirmedTagIds()), expected);
}

// A logout removes the token and the user's fields, and nothing else. A value of each kind is
// stored first, so an absent one afterwards was removed and not merely never written.
void TestSettingsService::clearAuthKeepsSyncState()
{
    await(SettingsService::setServerUrl(QStringLiteral("https://srv/")));
    await(SettingsService::setToken(QStringLiteral("tok-1")));
    await(SettingsService::saveUser(QStringLiteral("u1"), QStringLiteral("ann"),
                                    QStringLiteral("velquin_admin"), {QStringLiteral("velquin_admin")}));
    await(SettingsService::setLastSync(QStringLiteral("2024-05-01T10:00:00Z")));
    await(SettingsService::setLastSyncUser(QStringLiteral("u1")));
    await(SettingsService::confirmTag(QStringLiteral("A")));
    await(SettingsService::setOfflineVerifier(QStringLiteral("u1"), QStringLiteral("verifier-1")));

    await(SettingsService::clearAuth());

    QCOMPARE(await(SettingsService::getToken()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserId()), std::nullopt);
    QCOMPARE(await(SettingsService::getUsername()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserRole()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserRoles()), QStringList());
    // The last sync time, the confirmed tags and the server address do not belong to the session
    // and have to survive it.
    QCOMPARE(await(SettingsService::getLastSync()), QStringLiteral("2024-05-01T10:00:00Z"));
    QCOMPARE(await(SettingsService::getConfirmedTagIds()), QSet<QString>{QStringLiteral("A")});
    QCOMPARE(await(SettingsService::getServerUrl()), QStringLiteral("https://srv/"));
    // The offline sign-in after a logout depends on it.
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u1"))), QStringLiteral("verifier-1"));
}

// The wider wipe: unlike `clearAuth`, it also takes the sync time, the confirmed tags and the
// offline verifiers. Only the server address is left, so the user need not enter it again.
void TestSettingsService::clearAllSyncAndAuthKeepsOnlyServerUrl()
{
    await(SettingsService::setServerUrl(QStringLiteral("https://srv/")));
    await(SettingsService::setToken(QStringLiteral("tok-1")));
    await(SettingsService::saveUser(QStringLiteral("u1"), QStringLiteral("ann"),
                                    QStringLiteral("velquin_admin"), {QStringLiteral("velquin_admin")}));
    await(SettingsService::setLastSync(QStringLiteral("2024-05-01T10:00:00Z")));
    await(SettingsService::confirmTag(QStringLiteral("A")));
    await(SettingsService::setOfflineVerifier(QStringLiteral("u1"), QStringLiteral("verifier-1")));
    // A second user who is not the saved one: the wipe must find the verifiers of all users, not
    // just that of "u1".
    await(SettingsService::setOfflineVerifier(QStringLiteral("u2"), QStringLiteral("verifier-2")));

    await(SettingsService::clearAllSyncAndAuth());

    QCOMPARE(await(SettingsService::getToken()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserId()), std::nullopt);
    QCOMPARE(await(SettingsService::getUserRoles()), QStringList());
    QCOMPARE(await(SettingsService::getLastSync()), std::nullopt);
    QCOMPARE(await(SettingsService::getConfirmedTagIds()), QSet<QString>());
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u1"))), std::nullopt);
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u2"))), std::nullopt);
    // Asks the store directly, by prefix and user id, to show that the entry is gone and not just
    // hidden by the getter.
    QCOMPARE(await(SecureStorage::instance().read(QStringLiteral("offline_verifier_u1"))), std::nullopt);
    QCOMPARE(await(SettingsService::getServerUrl()), QStringLiteral("https://srv/"));
}

// An owner of null means that none is recorded, which is different from a recorded owner who does
// not match.
void TestSettingsService::lastSyncBelongsToItsUser_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("asking");
    QTest::addColumn<bool>("given");
    QTest::newRow("its own user") << "u1"
                                  << "u1" << true;
    QTest::newRow("another user") << "u1"
                                  << "u2" << false;
    // Stored before the owner was recorded: the signed-in user's own.
    QTest::newRow("no owner recorded") << QString() << "u2" << true;
}

// The sync time is handed out only to the user whose pull it describes. Given to another, it would
// make that user's pull start from a time that is not theirs.
void TestSettingsService::lastSyncBelongsToItsUser()
{
    QFETCH(QString, owner);
    QFETCH(QString, asking);
    QFETCH(bool, given);
    const QString time = QStringLiteral("2024-05-01T10:00:00Z");
    await(SettingsService::setLastSync(time));
    // Tests for null so that the last row leaves the key out altogether, rather than storing an
    // empty owner.
    if (!owner.isNull()) await(SettingsService::setLastSyncUser(owner));
    QCOMPARE(await(SettingsService::getLastSyncFor(asking)),
             given ? std::optional<QString>(time) : std::nullopt);
    // The time itself stays for whoever asks without a user.
    QCOMPARE(await(SettingsService::getLastSync()), time);
}

// A token found in the plain preferences is moved by the first read, not by a separate step at
// start. Afterwards it must exist in the secure storage only.
void TestSettingsService::legacyTokenMovesToSecureStorage()
{
    setRawPreference(QStringLiteral("auth_token"), QStringLiteral("legacy-tok"));
    // Shows that the secure storage starts without a token, so the one found there later can only
    // come from the move.
    QCOMPARE(await(SecureStorage::instance().read(QStringLiteral("auth_token"))), std::nullopt);

    QCOMPARE(await(SettingsService::getToken()), QStringLiteral("legacy-tok"));

    QCOMPARE(await(SecureStorage::instance().read(QStringLiteral("auth_token"))),
             QStringLiteral("legacy-tok"));
    QVERIFY(!rawPreference(QStringLiteral("auth_token")).isValid());
    // The key being gone is not enough; the text must also have left the file on disk.
    QVERIFY(!preferencesBytes().contains("legacy-tok"));
    // The second read has no plain copy left to fall back on, so the secure storage alone must
    // supply the value.
    QCOMPARE(await(SettingsService::getToken()), QStringLiteral("legacy-tok"));
}

// The rows differ in whether anything has touched the plain copy before the logout: nothing at
// all, or a new login.
void TestSettingsService::legacyTokenDoesNotOutliveLogout_data()
{
    QTest::addColumn<bool>("loginFirst");
    QTest::newRow("logout straight away") << false;
    QTest::newRow("new login, then logout") << true;
}

// A plain copy that survived the logout would be picked up by the next `getToken` and moved, and
// the user would be signed in again.
void TestSettingsService::legacyTokenDoesNotOutliveLogout()
{
    QFETCH(bool, loginFirst);
    setRawPreference(QStringLiteral("auth_token"), QStringLiteral("legacy-tok"));
    if (loginFirst) {
        await(SettingsService::setToken(QStringLiteral("new-tok")));
        // Setting a new token has to drop the old plain copy at once, not only at the logout.
        QVERIFY(!preferencesBytes().contains("legacy-tok"));
    }
    // In the first row no read or login has moved the token yet, so `clearAuth` has to remove it
    // from the preferences itself.
    await(SettingsService::clearAuth());
    QCOMPARE(await(SettingsService::getToken()), std::nullopt);
}

// Each verifier has an entry of its own: the second write for "u1" replaces "v1" with "v1b" and
// leaves "v2" alone, and an unknown user reads as absent.
void TestSettingsService::offlineVerifiersPerUser()
{
    await(SettingsService::setOfflineVerifier(QStringLiteral("u1"), QStringLiteral("v1")));
    await(SettingsService::setOfflineVerifier(QStringLiteral("u2"), QStringLiteral("v2")));
    await(SettingsService::setOfflineVerifier(QStringLiteral("u1"), QStringLiteral("v1b")));
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u1"))), QStringLiteral("v1b"));
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u2"))), QStringLiteral("v2"));
    QCOMPARE(await(SettingsService::getOfflineVerifier(QStringLiteral("u3"))), std::nullopt);
}

// Sends three secrets through every path that handles them, the move included, and then searches
// all that was logged meanwhile.
void TestSettingsService::secretsNeverReachTheLog()
{
    const QString token = QStringLiteral("tok-secret-91c2");
    const QString legacy = QStringLiteral("legacy-secret-5d1e");
    const QString verifier = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$secretverifier");
    // Turns on every level of these categories, debug messages included; otherwise filtered
    // messages would never reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("velquin.*=true"));
    capturedLog.clear();
    // No check may stand between here and the restore: a failing one returns from the function and
    // would leave the handler in place for the tests that follow.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    setRawPreference(QStringLiteral("auth_token"), legacy);
    // The results are only kept for now and compared once the handler is back.
    const auto moved = await(SettingsService::getToken());
    await(SettingsService::setToken(token));
    const auto readBack = await(SettingsService::getToken());
    await(SettingsService::setOfflineVerifier(QStringLiteral("u1"), verifier));
    const auto verifierBack = await(SettingsService::getOfflineVerifier(QStringLiteral("u1")));
    await(SettingsService::clearAllSyncAndAuth());

    qInstallMessageHandler(previous);
    // Empty rules take back the filter set above, so later tests log as usual.
    QLoggingCategory::setFilterRules({});
    // These three show that each secret really passed through the service; a log without them
    // would prove nothing if the calls had failed.
    QCOMPARE(moved, legacy);
    QCOMPARE(readBack, token);
    QCOMPARE(verifierBack, verifier);
    // The move itself is logged, so the capture is known to work.
    QVERIFY2(capturedLog.join(QLatin1Char('\n')).contains(QStringLiteral("velquin.settings")),
             qPrintable(capturedLog.join(QLatin1Char('\n'))));
    // A part of the verifier is enough to fail, so a message that quotes only its end is caught
    // too.
    for (const QString &line : std::as_const(capturedLog)) {
        QVERIFY2(!line.contains(token) && !line.contains(legacy) &&
                     !line.contains(QStringLiteral("secretverifier")),
                 qPrintable(line));
    }
}

// An exception from the write has to travel through the awaited task to the caller. The next
// `cleanup` brings the service back to a usable path.
void TestSettingsService::preferencesWriteFailureReachesCaller()
{
    // A folder cannot be made below a plain file, whoever runs the test.
    QFile blocker(m_dir.filePath(QStringLiteral("plain-file")));
    // Opening for writing creates the file, which then stands where the preferences would need a
    // folder.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsService::setPreferencesFileForTesting(blocker.fileName() + QStringLiteral("/preferences.ini"));
    QVERIFY_THROWS_EXCEPTION(PlatformException,
                             await(SettingsService::setServerUrl(QStringLiteral("http://x"))));
    // "A" is not confirmed yet, so this call has to write as well and cannot return early.
    QVERIFY_THROWS_EXCEPTION(PlatformException, await(SettingsService::confirmTag(QStringLiteral("A"))));
}

// The preferences' location is tied to fixed names, so values stay reachable whatever the
// application calls itself.
void TestSettingsService::defaultPreferencesIgnoreApplicationNames()
{
    // A QSettings built without arguments would take its location from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("someone-else"));
    QCoreApplication::setApplicationName(QStringLiteral("another-app"));
    // An empty path takes back the test file and returns the service to its default location.
    SettingsService::setPreferencesFileForTesting({});
    QSettings expected(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velquin"),
                       QStringLiteral("velquin_mobile"));
    const QString testConfig = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Leaves before the first write, so the user's own preferences stay untouched where the test
    // mode does not redirect them.
    if (!expected.fileName().startsWith(testConfig))
        QSKIP("The platform's preferences are not redirected by the test mode here");
    QVERIFY(expected.fileName().endsWith(QStringLiteral("velquin/velquin_mobile.conf")));

    await(SettingsService::setLastSync(QStringLiteral("2024-06-01T00:00:00Z")));
    // This object was opened before the service wrote, so it has to take in the change from the
    // file first.
    expected.sync();
    QCOMPARE(expected.value(QStringLiteral("last_synced_at")).toString(),
             QStringLiteral("2024-06-01T00:00:00Z"));
    QCOMPARE(await(SettingsService::getLastSync()), QStringLiteral("2024-06-01T00:00:00Z"));
    await(SettingsService::clearAllSyncAndAuth());
    // This file is outside the temporary folder, so nothing else would delete it. `cleanup` then
    // works on the test's own path again.
    QFile::remove(expected.fileName());
}

QTEST_GUILESS_MAIN(TestSettingsService)
#include "tst_settings_service.moc"
