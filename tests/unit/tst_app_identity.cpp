// The app's name and version come from one place, the version from the build.
#include "app_identity.h"
#include "features/home/about_screen.h"
#include "providers/app_state.h"

#include <QIcon>
#include <QImage>
#include <QTest>

class TestAppIdentity : public QObject {
    Q_OBJECT

private slots:
    void versionIsTheBuilds()
    {
        QCOMPARE(AppIdentity::buildVersion(), QStringLiteral(VELQUIN_BUILD_VERSION));
        // Until start-up hears the installed version, the shared state holds the build's.
        QCOMPARE(AppState::instance().appVersion(), QStringLiteral(VELQUIN_BUILD_VERSION));
        AboutScreen about;
        QCOMPARE(about.version(), QStringLiteral(VELQUIN_BUILD_VERSION));
    }

    void nameIsOneText()
    {
        QCOMPARE(AppIdentity::name(), QStringLiteral("V.E.L.Q.U.I.N."));
        AboutScreen about;
        QCOMPARE(about.appName(), AppIdentity::name());
        QCOMPARE(about.title(), QStringLiteral("About ") + AppIdentity::name());
    }

    // What the host sets as window and application icon: the logo, present in the resources.
    void iconIsTheLogo()
    {
        const QIcon icon(AppIdentity::iconPath());
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(QSize(64, 64)).size(), QSize(64, 64));
        QCOMPARE(QImage(AppIdentity::iconPath()).size(), QSize(512, 512));
    }
};

QTEST_MAIN(TestAppIdentity)
#include "tst_app_identity.moc"
