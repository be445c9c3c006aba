// One profile's database and the processes around it: a second process on the profile is refused, a
// writer waits for another connection's commit instead of failing, and the files stay the owner's.
#include "core/database.h"
#include "core/instance_lock.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>
#include <SQLiteCpp/Database.h>
#include <cstdio>
#include <future>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// First argument that turns this test program into the lock-holding helper; main looks for it
// before it starts any test.
const char *const kHoldLock = "--hold-lock";

// The helper process: takes the lock, reports it, and keeps it until its input closes or it is killed.
int holdLock(const QString &file)
{
    QString refusal;
    const auto lock = InstanceLock::acquire(file, &refusal);
    if (!lock) {
        std::printf("refused: %s\n", qPrintable(refusal));
        return 3;
    }
    std::printf("locked\n");
    // Output to a pipe is buffered in full, so without the flush the parent would wait for the
    // line until its timeout. The refusal above needs none, because returning from main flushes
    // the stream.
    std::fflush(stdout);
    // Blocks on input and discards whatever arrives; the parent ends the loop by closing its write
    // channel.
    while (std::getchar() != EOF) {
    }
    return 0;
}

// Mask of the permission bits that must all be clear on the database files.
constexpr QFileDevice::Permissions kOthersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                     QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                     QFileDevice::WriteOther | QFileDevice::ExeOther;

QVariantList userValues(const QString &id)
{
    return {id, id + QStringLiteral("@example.org"), id, QStringLiteral("auditor")};
}

} // namespace

// Every test works in a fresh temporary directory. The path has to be set before the first call to
// AppDatabase::instance, and cleanup drops that instance so that the next test opens its own file.
class TestDatabaseSharing : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The usual umask, under which SQLite alone would create files every user can read.
        ::umask(022);
    }
    void init()
    {
        // Replacing the pointer also deletes the previous test's directory, which is why the
        // database instance is dropped in cleanup, before this runs.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        AppDatabase::setPath(m_dir->filePath(QStringLiteral("velquin_mobile.db")));
    }
    void cleanup() { AppDatabase::resetInstanceForTesting(); }

    // Starts this same executable as the helper, first while the lock is held here and then after
    // it was released, so that two real processes compete for one lock file.
    void secondProcessIsRefused()
    {
        const QString lockFile = InstanceLock::fileFor(m_dir->filePath(QStringLiteral("velquin_mobile.db")));
        QString refusal;
        auto lock = InstanceLock::acquire(lockFile, &refusal);
        QVERIFY2(lock, qPrintable(refusal));

        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {kHoldLock, lockFile});
        // A refused helper returns without reading its input, so it ends by itself. Had it got the
        // lock, it would wait for input and this would time out.
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 3);
        const QString said = QString::fromUtf8(second.readAllStandardOutput());
        QVERIFY2(said.contains(QStringLiteral("already running with this profile (process %1")
                                   .arg(QCoreApplication::applicationPid())),
                 qPrintable(said));

        // Once the first one ends, the profile is free again.
        lock.reset();
        QProcess third;
        third.start(QCoreApplication::applicationFilePath(), {kHoldLock, lockFile});
        QVERIFY(third.waitForReadyRead(30000));
        // The helper prints this line only after it owns the lock. Trying to acquire here any
        // earlier could win the race and turn the roles around.
        QCOMPARE(third.readLine().trimmed(), QByteArray("locked"));
        QVERIFY(!InstanceLock::acquire(lockFile, &refusal));
        QVERIFY2(refusal.contains(QString::number(third.processId())), qPrintable(refusal));
        // Closing the channel gives the helper its end of input, so it leaves its loop and exits
        // with 0.
        third.closeWriteChannel();
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
    }

    // A killed process runs no destructors, so the lock file stays on disk. The existence check
    // proves that the leftover is really there before the lock is acquired over it.
    void lockOfKilledProcessIsTakenOver()
    {
        const QString lockFile = InstanceLock::fileFor(m_dir->filePath(QStringLiteral("velquin_mobile.db")));
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {kHoldLock, lockFile});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(lockFile));

        QString refusal;
        QVERIFY2(InstanceLock::acquire(lockFile, &refusal), qPrintable(refusal));
    }

    // Another connection holds the write lock when our write starts; it commits a moment later.
    void writerWaitsForAnotherConnectionsCommit()
    {
        // The instance must come first: the other connection opens the file without OPEN_CREATE
        // and inserts into users, so both the file and the table have to exist by then.
        AppDatabase &db = AppDatabase::instance();
        const std::string file = db.path().toStdString();
        std::promise<void> holding;
        std::thread other([&file, &holding] {
            SQLite::Database connection(file, SQLite::OPEN_READWRITE);
            // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
            // write.
            connection.exec("BEGIN IMMEDIATE");
            connection.exec("INSERT INTO users (id, email, username, role) "
                            "VALUES ('u1', 'u1@example.org', 'u1', 'auditor')");
            // Signalled only after the insert, while the transaction is still open. The main
            // thread therefore starts its write against a held lock, and the commit follows about
            // 300 ms later.
            holding.set_value();
            std::this_thread::sleep_for(300ms);
            connection.exec("COMMIT");
        });
        holding.get_future().wait();

        // The error is kept as text and checked after the join. Leaving the function with the
        // thread still joinable, through an exception or a failed check, would terminate the whole
        // program.
        QString failure;
        try {
            db.execute(QStringLiteral("INSERT INTO users (id, email, username, role) VALUES (?, ?, ?, ?)"),
                       userValues(QStringLiteral("u2")));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        other.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Two rows mean that both writes were kept: u1 from the other connection and u2 from this
        // one.
        QCOMPARE(db.query(QStringLiteral("SELECT id FROM users ORDER BY id")).size(), 2);
    }

    void filesAreTheOwnersOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("created by the app") << false;
        QTest::newRow("left readable by an older version") << true;
    }

    void filesAreTheOwnersOnly()
    {
        QFETCH(bool, existing);
        const QString file = m_dir->filePath(QStringLiteral("velquin_mobile.db"));
        // Declared outside the if so that the connection stays open through the permission checks
        // at the end.
        std::unique_ptr<SQLite::Database> older;
        if (existing) {
            // An open connection keeps the log and shared-memory files in place.
            older = std::make_unique<SQLite::Database>(file.toStdString(),
                                                       SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // In WAL mode SQLite keeps the -wal and -shm files beside the database. With the umask
            // set above, all of them start out readable by group and others, which is the state
            // the app has to tighten.
            older->exec("PRAGMA journal_mode = WAL");
            older->exec("CREATE TABLE IF NOT EXISTS kept (x)");
            older->exec("INSERT INTO kept VALUES (1)");
        }
        AppDatabase &db = AppDatabase::instance();
        db.execute(QStringLiteral("INSERT INTO users (id, email, username, role) VALUES (?, ?, ?, ?)"),
                   userValues(QStringLiteral("u1")));

        // The side files must exist as well, so the row without an older connection also needs the
        // app's own connection to run in WAL mode.
        for (const QString &part : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")}) {
            QVERIFY2(QFile::exists(part), qPrintable(part));
            const QFileDevice::Permissions permissions = QFile::permissions(part);
            // Any single bit of the mask fails the check, and the message shows the file with its
            // permissions in hexadecimal.
            QVERIFY2(!(permissions & kOthersAndGroup),
                     qPrintable(QStringLiteral("%1: %2").arg(part).arg(int(permissions), 0, 16)));
            QVERIFY(permissions & QFileDevice::ReadOwner);
            QVERIFY(permissions & QFileDevice::WriteOwner);
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Written out instead of a QTEST macro because the helper branch must return before Qt Test sees
// the arguments. Any other command line goes to the test runner unchanged.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kHoldLock) == 0) return holdLock(QString::fromLocal8Bit(argv[2]));
    TestDatabaseSharing test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database_sharing.moc"
