// The settings files: the user's over the machine's, key by key, and the warning for a file of passwords that
// others may read (for the machine's file, others outside its group).

#include "shell/core/settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;

namespace {

// Adds the values to whatever the file already holds, since QSettings merges into an existing
// file. The permissions come last, so the mode is the one asked for and not what the umask left.
void writeIni(const QString& path,
              const QList<std::pair<QString, QString>>& values,
              QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).path());
    {
        // The inner block ends the QSettings before the permissions are set: its destructor writes
        // the pending keys, and until then there may be no file to set them on.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    }
    QFile::setPermissions(path, permissions);
}

// Each set adds one reader to the one before: 0600, then 0640, then 0644 in Unix terms.
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions groupToo = ownerOnly | QFileDevice::ReadGroup;
const QFileDevice::Permissions everyone = groupToo | QFileDevice::ReadOther;

} // namespace

// Lets the flags travel in a QVariant, which the test's data column and QFETCH need.
Q_DECLARE_METATYPE(QFileDevice::Permissions)

class TestSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. A machine's file named by an earlier test
    // has to be forgotten here, or it would stand in place of the XDG directories.
    void init()
    {
        qunsetenv("ROUTING_SYSTEM_SETTINGS");
        qputenv("ROUTING_SETTINGS", m_dir.filePath(QStringLiteral("user.ini")).toLocal8Bit());
        // A colon-separated list, the preferred directory first: a key in "first" hides the same
        // key in "second".
        qputenv("XDG_CONFIG_DIRS",
                (m_dir.filePath(QStringLiteral("first")) + QLatin1Char(':') + m_dir.filePath(QStringLiteral("second")))
                    .toLocal8Bit());
    }

    void theUsersKeysWinOverTheMachines()
    {
        writeIni(m_dir.filePath(QStringLiteral("user.ini")), {{"routing/stale_days", "3"}}, ownerOnly);
        writeIni(m_dir.filePath(QStringLiteral("first/routing/routing.ini")),
                 {{"routing/stale_days", "5"}, {"net/proxy", "http://first:3128"}, {"visilog/endpoint", "https://v"}},
                 groupToo);
        writeIni(m_dir.filePath(QStringLiteral("second/routing/routing.ini")),
                 {{"net/proxy", "http://second:3128"}, {"sefaz/parallel", "2"}},
                 groupToo);
        // stale_days is 3 for the user and 5 in "first", so 3 wins; the proxy is in both machine's
        // files, so "first" wins; sefaz/parallel is in "second" alone and is found there.
        Settings settings;
        QCOMPARE(settings.value(QStringLiteral("routing/stale_days")).toString(), QStringLiteral("3"));
        QCOMPARE(settings.value(QStringLiteral("net/proxy")).toString(), QStringLiteral("http://first:3128"));
        QCOMPARE(settings.value(QStringLiteral("sefaz/parallel")).toString(), QStringLiteral("2"));
        QCOMPARE(settings.value(QStringLiteral("routing_test/absent"), QStringLiteral("none")).toString(),
                 QStringLiteral("none"));
        settings.beginGroup(QStringLiteral("visilog"));
        QCOMPARE(settings.value(QStringLiteral("endpoint")).toString(), QStringLiteral("https://v"));
        // Inside the group this asks for visilog/password, which none of the three files written
        // above holds.
        QVERIFY(!settings.contains(QStringLiteral("password")));
        settings.endGroup();
        // fileName() is the user's file alone; fileNames() gives the whole order of lookup, ending
        // in /etc.
        QCOMPARE(settings.fileName(), m_dir.filePath(QStringLiteral("user.ini")));
        QCOMPARE(settings.fileNames(),
                 QStringList({m_dir.filePath(QStringLiteral("user.ini")),
                              m_dir.filePath(QStringLiteral("first/routing/routing.ini")),
                              m_dir.filePath(QStringLiteral("second/routing/routing.ini")),
                              QStringLiteral("/etc/routing/routing.ini")}));
        // A file named for the machine stands alone in its place.
        qputenv("ROUTING_SYSTEM_SETTINGS", m_dir.filePath(QStringLiteral("second/routing/routing.ini")).toLocal8Bit());
        QCOMPARE(Settings().value(QStringLiteral("net/proxy")).toString(), QStringLiteral("http://second:3128"));
        QCOMPARE(Settings().fileNames(),
                 QStringList({m_dir.filePath(QStringLiteral("user.ini")),
                              m_dir.filePath(QStringLiteral("second/routing/routing.ini"))}));
    }

    void exposedSecretsAreWarnedAbout_data()
    {
        // A secret is warned about as soon as the group may read the user's file, but in the
        // machine's file only when others may. An app_code counts as a secret just as a password
        // does.
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<QFileDevice::Permissions>("permissions");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("warned");
        QTest::newRow("user's, owner only") << true << ownerOnly << "ravex/password" << false;
        QTest::newRow("user's, group may read") << true << groupToo << "ravex/password" << true;
        QTest::newRow("user's, no secret") << true << everyone << "routing/stale_days" << false;
        QTest::newRow("machine's, its group may read") << false << groupToo << "visilog/password" << false;
        QTest::newRow("machine's, everyone may read") << false << everyone << "trafegus/app_code" << true;
    }
    void exposedSecretsAreWarnedAbout()
    {
        QFETCH(bool, userFile);
        QFETCH(QFileDevice::Permissions, permissions);
        QFETCH(QString, key);
        QFETCH(bool, warned);
        const QString path = m_dir.filePath(QStringLiteral("exposed.ini"));
        // cleanup() leaves this file alone. With the merge in writeIni, the password of an earlier
        // row would still be there in the "no secret" row and raise a warning.
        QFile::remove(path);
        writeIni(path, {{key, QStringLiteral("x")}}, permissions);
        QCOMPARE(!settingsExposureWarning(path, userFile).isEmpty(), warned);
    }

    // Opening the settings says so on the log, for the machine's file too.
    void openingWarnsAboutTheMachinesFile()
    {
        writeIni(m_dir.filePath(QStringLiteral("user.ini")), {{"routing/stale_days", "3"}}, ownerOnly);
        writeIni(m_dir.filePath(QStringLiteral("second/routing/routing.ini")), {{"ravex/password", "x"}}, everyone);
        // This is the check itself, not a way to silence the log: Qt Test fails the function when
        // an announced message does not come. It must be set before the settings are opened.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("second/routing/routing.ini guarda senhas e pode ser "
                                                               "lido por outros usuários")));
        QCOMPARE(openSettings()->value(QStringLiteral("ravex/password")).toString(), QStringLiteral("x"));
    }

    // A file left in "first" would hide keys of "second" in the next test.
    void cleanup()
    {
        for (const char* file : {"user.ini", "first/routing/routing.ini", "second/routing/routing.ini"})
            QFile::remove(m_dir.filePath(QString::fromLatin1(file)));
    }

private:
    // One directory for the whole run, removed with the test object; hence the file by file
    // cleaning above.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
