/*
 * Checks where secrets are kept: in an owner-only JSON file, in the system keychain, or in the
 * file as a fallback when the keychain cannot be reached. The executable has two roles. Normally
 * it runs the tests, but one test starts it again with an environment variable set, and main()
 * then runs a short keychain script whose exit code, log and file the parent inspects. Tests that
 * need a real keyring depend on a probe made once in initTestCase(), and they use service names
 * and files of their own so that they do not see each other's secrets.
 */
#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Serves as both switch and argument: its presence selects the child role, and its value is the
// path of the fallback file.
const char childVariable[] = "VELQUIN_TST_SECURE_STORAGE_CHILD";
// Distinctive values, so that a search of the child's log for them cannot match by chance.
const QString childToken = QStringLiteral("child-token-7b3e");
const QString childVerifier = QStringLiteral("child-verifier-c41a");

// Permission bits of a file, straight from the file system.
int modeOf(const QString &path)
{
    struct stat info {};
    // The result -1 equals no permission value, so a missing file fails the comparison with 0600.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    // The mask drops the file type and keeps the permission bits: a regular file with st_mode
    // 0100600 gives 0600.
    return int(info.st_mode & 07777);
}

// A file that cannot be opened and one that does not hold a JSON object both give an empty object,
// so a missing key does not prove that the file exists.
QJsonObject jsonOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The process id keeps parallel runs apart in the user's keyring, and the purpose keeps the tests
// of one run apart.
QString uniqueService(const char *purpose)
{
    return QStringLiteral("velquin_mobile_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(purpose);
}

// Run in a child process whose D-Bus session address leads nowhere: the keychain cannot be reached there.
int runUnreachableKeychainChild(const QString &fallbackPath)
{
    // Qt Test is not running in this role, so the result is reported through the exit code: 0 when
    // all checks hold, 3 otherwise. The file is left in place for the parent to examine.
    auto fallback = std::make_shared<FileSecureStorage>(fallbackPath);
    KeychainSecureStorage storage(uniqueService("unreachable"), fallback);
    await(storage.write(QStringLiteral("auth_token"), childToken));
    await(storage.write(QStringLiteral("offline_verifier_u1"), childVerifier));
    await(storage.write(QStringLiteral("scratch"), QStringLiteral("x")));
    await(storage.remove(QStringLiteral("scratch")));
    // The fallback must behave like a full store: both secrets read back, and the removed key and
    // one that was not written both read as absent.
    const bool ok =
        storage.isUsingFallback() && await(storage.read(QStringLiteral("auth_token"))) == childToken &&
        await(storage.read(QStringLiteral("offline_verifier_u1"))) == childVerifier &&
        !await(storage.read(QStringLiteral("scratch"))) && !await(storage.read(QStringLiteral("none")));
    return ok ? 0 : 3;
}

} // namespace

// QSKIP and QFAIL must run in the test function itself to end it. scripts/test sets
// VELQUIN_REQUIRE_KEYRING, so a run that should reach the keyring cannot pass by skipping these.
#define REQUIRE_KEYRING()                                                                                    \
    if (!m_keyring) {                                                                                        \
        if (qEnvironmentVariableIntValue("VELQUIN_REQUIRE_KEYRING") == 1)                                    \
            QFAIL("VELQUIN_REQUIRE_KEYRING is set, but no unlocked keyring answers on the D-Bus session");   \
        QSKIP("Needs a D-Bus session with an unlocked keyring");                                             \
    }

namespace QTest {
// Lets QCOMPARE print an optional when a comparison fails, with an absent value distinct from an
// empty string. Qt Test frees the returned text with delete[], which is why the literal is copied
// with qstrdup.
template <> char *toString(const std::optional<QString> &value)
{
    return value ? QTest::toString(*value) : qstrdup("(absent)");
}
} // namespace QTest

class TestSecureStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void installReplacesTheProcessWideStore();
    void fileStoreRoundTrip();
    void fileStoreIsOwnerOnlyWhateverTheUmask();
    void fileStoreRestrictsALooseExistingFile();
    void fileStoreSetsADamagedFileAside();
    void unreachableKeychainFallsBackToTheFile();
    void keyringHoldsSecretsOutsideTheFile();
    void keyringTakesOverSecretsSavedDuringAnOutage();
    void removeClearsKeyringAndFile();
    void keyringValuesNeverReachTheLog();

private:
    // Holds the files of all the tests and is deleted together with the test object, so each test
    // picks its own file name inside it.
    QTemporaryDir m_dir;
    bool m_keyring = false;
};

void TestSecureStorage::initTestCase()
{
    // Points the standard paths at Qt's test locations, away from the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    const auto probeFallback =
        std::make_shared<FileSecureStorage>(m_dir.filePath(QStringLiteral("probe.json")));
    KeychainSecureStorage probe(uniqueService("probe"), probeFallback);
    // A store finds out whether the keychain answers by using it, so the probe writes and removes
    // an entry before it is asked which side it used. The probe has its own service name and file
    // and leaves no entry behind.
    await(probe.write(QStringLiteral("probe"), QStringLiteral("1")));
    await(probe.remove(QStringLiteral("probe")));
    m_keyring = !probe.isUsingFallback();
    if (!m_keyring && qEnvironmentVariableIntValue("VELQUIN_REQUIRE_KEYRING") != 1)
        qInfo("No reachable keyring: the keyring checks are skipped");
}

void TestSecureStorage::cleanup()
{
    // Drops a store installed by the test that just ended, since the installed store is shared by
    // the whole process.
    SecureStorage::install(nullptr);
}

void TestSecureStorage::installReplacesTheProcessWideStore()
{
    auto file = std::make_shared<FileSecureStorage>(m_dir.filePath(QStringLiteral("installed.json")));
    SecureStorage::install(file);
    QCOMPARE(&SecureStorage::instance(), file.get());
    QCOMPARE(SecureStorage::sharedInstance(), file);

    // Installing null brings back the default keychain store. Asking twice must give the same
    // object, so the default is not built anew for each call.
    SecureStorage::install(nullptr);
    QVERIFY(dynamic_cast<KeychainSecureStorage *>(&SecureStorage::instance()));
    QCOMPARE(&SecureStorage::instance(), &SecureStorage::instance());
}

void TestSecureStorage::fileStoreRoundTrip()
{
    // Neither folder exists yet, so the first write has to create them.
    const QString path = m_dir.filePath(QStringLiteral("nested/folder/secrets.json"));
    FileSecureStorage storage(path);
    QCOMPARE(await(storage.read(QStringLiteral("k"))), std::nullopt);
    await(storage.remove(QStringLiteral("k")));
    QVERIFY2(!QFile::exists(path), "removing from an empty store creates no file");

    await(storage.write(QStringLiteral("k"), QStringLiteral("v1")));
    // Quotes, a line break and a non-ASCII letter would break a store that did not escape and
    // encode its values properly.
    await(storage.write(QStringLiteral("other"), QStringLiteral("é \"quoted\" ,=\n")));
    await(storage.write(QStringLiteral("k"), QStringLiteral("v2")));
    QCOMPARE(await(storage.read(QStringLiteral("k"))), QStringLiteral("v2"));
    // A second store on the same path has no memory of the write, so this value must come from the
    // disk.
    QCOMPARE(await(FileSecureStorage(path).read(QStringLiteral("other"))),
             QStringLiteral("é \"quoted\" ,=\n"));
    QCOMPARE(jsonOf(path).value(QStringLiteral("k")).toString(), QStringLiteral("v2"));
    QCOMPARE(modeOf(path), 0600);

    await(storage.remove(QStringLiteral("k")));
    QCOMPARE(await(storage.read(QStringLiteral("k"))), std::nullopt);
    QCOMPARE(await(storage.read(QStringLiteral("other"))), QStringLiteral("é \"quoted\" ,=\n"));
    await(storage.remove(QStringLiteral("other")));
    QVERIFY2(!QFile::exists(path), "no file is left once the last secret is removed");
    // Hidden files are listed too, so a leftover temporary or lock file would also be noticed.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSecureStorage::fileStoreIsOwnerOnlyWhateverTheUmask()
{
    const QString path = m_dir.filePath(QStringLiteral("umask.json"));
    // With a umask of 0 the system removes no permission bits, so the owner-only mode has to come
    // from the store itself. The second write covers replacing an existing file as well as
    // creating one.
    const mode_t previous = ::umask(0);
    FileSecureStorage storage(path);
    await(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    await(storage.write(QStringLiteral("k2"), QStringLiteral("v")));
    ::umask(previous);
    // The umask belongs to the whole process and is restored before this check, because a failing
    // QCOMPARE returns at once and would skip the restoring.
    QCOMPARE(modeOf(path), 0600);
}

void TestSecureStorage::fileStoreRestrictsALooseExistingFile()
{
    const QString path = m_dir.filePath(QStringLiteral("loose.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"kept":"yes"})");
    file.close();
    // The mode becomes 0646, readable by the group and writable by others. One write must narrow
    // it to 0600 and still keep the secret that was already there.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther | QFile::WriteOther));

    FileSecureStorage storage(path);
    await(storage.write(QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(await(storage.read(QStringLiteral("kept"))), QStringLiteral("yes"));
}

void TestSecureStorage::fileStoreSetsADamagedFileAside()
{
    const QString path = m_dir.filePath(QStringLiteral("damaged/secrets.json"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{\"auth_token\": \"trunc");
    file.close();

    FileSecureStorage storage(path);
    // The expectation has to be registered before the call that logs. An expected message that
    // does not appear fails the test, so the read and the write must each warn about the damage.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged")));
    QCOMPARE(await(storage.read(QStringLiteral("auth_token"))), std::nullopt);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("damaged")));
    await(storage.write(QStringLiteral("auth_token"), QStringLiteral("fresh")));
    QCOMPARE(await(storage.read(QStringLiteral("auth_token"))), QStringLiteral("fresh"));

    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({QStringLiteral("secrets.json.damaged-*")}, QDir::Files);
    // Two warnings, but one copy set aside, and it holds the damaged bytes unchanged so that they
    // could still be recovered by hand.
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{\"auth_token\": \"trunc"));
}

void TestSecureStorage::unreachableKeychainFallsBackToTheFile()
{
    const QString fallbackPath = m_dir.filePath(QStringLiteral("child/secrets.json"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), fallbackPath);
    // The socket path lies in the temporary directory and does not exist, so connecting to the
    // session bus fails. Removing DISPLAY as well closes the X11 route by which a session bus
    // could be found or started.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-such-bus")));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velquin.*=true"));
    // Puts category, type and message in a fixed order, which the filter on the warning text below
    // depends on.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{category}|%{type}|%{message}"));
    child.setProcessEnvironment(environment);
    // Starts this same executable; the variable set above sends it into the child role instead of
    // the test run.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QString log = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(log));

    const QStringList warnings =
        log.split(QLatin1Char('\n'))
            .filter(QStringLiteral("velquin.settings|warning|System keychain unavailable"));
    // The child makes eight storage calls, yet the outage may be announced only once.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(!log.contains(childToken) && !log.contains(childVerifier), qPrintable(log));

    QCOMPARE(modeOf(fallbackPath), 0600);
    // Read straight from the file, without the store, to show that the secrets really reached the
    // disk and that the removed key did not stay there.
    const QJsonObject stored = jsonOf(fallbackPath);
    QCOMPARE(stored.value(QStringLiteral("auth_token")).toString(), childToken);
    QCOMPARE(stored.value(QStringLiteral("offline_verifier_u1")).toString(), childVerifier);
    QVERIFY(!stored.contains(QStringLiteral("scratch")));
}

void TestSecureStorage::keyringHoldsSecretsOutsideTheFile()
{
    REQUIRE_KEYRING();
    const QString fallbackPath = m_dir.filePath(QStringLiteral("keyring-primary.json"));
    const QString service = uniqueService("primary");
    KeychainSecureStorage storage(service, std::make_shared<FileSecureStorage>(fallbackPath));
    await(storage.write(QStringLiteral("auth_token"), QStringLiteral("tok-in-keyring")));
    QVERIFY(!storage.isUsingFallback());
    QVERIFY2(!QFile::exists(fallbackPath), "the file is not used while the keyring works");

    // Another store on the same service, with no fallback at all, sees the keyring's copy.
    KeychainSecureStorage other(service);
    QCOMPARE(await(other.read(QStringLiteral("auth_token"))), QStringLiteral("tok-in-keyring"));
    QCOMPARE(await(other.read(QStringLiteral("never_written"))), std::nullopt);
    await(storage.remove(QStringLiteral("auth_token")));
    QCOMPARE(await(other.read(QStringLiteral("auth_token"))), std::nullopt);
    // Removing an entry that is already gone must complete like any other removal.
    await(other.remove(QStringLiteral("auth_token")));
}

void TestSecureStorage::keyringTakesOverSecretsSavedDuringAnOutage()
{
    REQUIRE_KEYRING();
    const QString fallbackPath = m_dir.filePath(QStringLiteral("outage.json"));
    const QString service = uniqueService("outage");
    auto fallback = std::make_shared<FileSecureStorage>(fallbackPath);
    // Writing to the fallback directly leaves the state an outage would leave: secrets in the file
    // and none in the keyring.
    await(fallback->write(QStringLiteral("auth_token"), QStringLiteral("saved-while-out")));
    await(fallback->write(QStringLiteral("untouched"), QStringLiteral("u")));

    KeychainSecureStorage storage(service, fallback);
    // This read does the moving. The keyring has no such entry, so the value comes from the file,
    // is stored in the keyring and is then deleted from the file. The store without a fallback,
    // created below, confirms the keyring's copy.
    QCOMPARE(await(storage.read(QStringLiteral("auth_token"))), QStringLiteral("saved-while-out"));
    QVERIFY(!storage.isUsingFallback());
    QVERIFY2(!jsonOf(fallbackPath).contains(QStringLiteral("auth_token")), "moved out of the file");
    QCOMPARE(await(KeychainSecureStorage(service).read(QStringLiteral("auth_token"))),
             QStringLiteral("saved-while-out"));

    // A newer keyring value wins over, and replaces, a stale file copy.
    await(fallback->write(QStringLiteral("untouched"), QStringLiteral("stale")));
    await(storage.write(QStringLiteral("untouched"), QStringLiteral("newer")));
    // The write also removed the stale copy. It was the last entry in the file, since auth_token
    // had moved out before, so the file itself is gone.
    QVERIFY(!QFile::exists(fallbackPath));
    QCOMPARE(await(storage.read(QStringLiteral("untouched"))), QStringLiteral("newer"));

    // The temporary directory does not cover the keyring, so entries made there have to be removed
    // by the test.
    await(storage.remove(QStringLiteral("auth_token")));
    await(storage.remove(QStringLiteral("untouched")));
}

void TestSecureStorage::removeClearsKeyringAndFile()
{
    REQUIRE_KEYRING();
    const QString fallbackPath = m_dir.filePath(QStringLiteral("remove.json"));
    const QString service = uniqueService("remove");
    auto fallback = std::make_shared<FileSecureStorage>(fallbackPath);
    KeychainSecureStorage storage(service, fallback);
    await(storage.write(QStringLiteral("auth_token"), QStringLiteral("in-keyring")));
    // Placed in the file behind the keychain store's back, so the same key exists on both sides.
    // If removal cleared the keyring alone, the next read would find this copy and bring the
    // secret back.
    await(fallback->write(QStringLiteral("auth_token"), QStringLiteral("left-in-file")));

    await(storage.remove(QStringLiteral("auth_token")));
    QCOMPARE(await(storage.read(QStringLiteral("auth_token"))), std::nullopt);
    QCOMPARE(await(fallback->read(QStringLiteral("auth_token"))), std::nullopt);
}

void TestSecureStorage::keyringValuesNeverReachTheLog()
{
    REQUIRE_KEYRING();
    // Static because the message handler is a plain function pointer: a lambda converts to one
    // only without captures, and such a lambda can still reach a static variable.
    static QStringList captured;
    captured.clear();
    // Turns on debug output in every category, so the most detailed log lines are searched too.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { captured.append(m); });
    const QString secret = QStringLiteral("keyring-secret-e93f");
    auto fallback = std::make_shared<FileSecureStorage>(m_dir.filePath(QStringLiteral("log.json")));
    // This secret starts in the file, so reading it below also covers what is logged while a value
    // moves into the keyring.
    await(fallback->write(QStringLiteral("moved"), secret));
    KeychainSecureStorage storage(uniqueService("log"), fallback);
    await(storage.write(QStringLiteral("auth_token"), secret));
    const auto readBack = await(storage.read(QStringLiteral("auth_token")));
    const auto moved = await(storage.read(QStringLiteral("moved")));
    await(storage.remove(QStringLiteral("auth_token")));
    await(storage.remove(QStringLiteral("moved")));
    // The handler and the filter rules are put back before the first comparison, because a failing
    // one returns at once and would leave the capture installed for the rest of the run.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});

    QCOMPARE(readBack, secret);
    QCOMPARE(moved, secret);
    for (const QString &line : std::as_const(captured))
        QVERIFY2(!line.contains(secret), qPrintable(line));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Decided before the tests start; otherwise the child would run the whole suite and start a
    // child of its own. The application object comes first because both roles wait on asynchronous
    // storage calls.
    if (qEnvironmentVariableIsSet(childVariable))
        return runUnreachableKeychainChild(qEnvironmentVariable(childVariable));
    TestSecureStorage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secure_storage.moc"
