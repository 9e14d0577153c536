#pragma once

#include "support/scoped_settings.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace routing::test {

// A site as the demo sets it up, in a test's own database: the demo data, the export folders of its companies,
// routing-sim (http and https) as every outside service, and a settings file that names it and the logins.
// Visilog is reached over https, with the test authority trusted through [net] ca_file.
class DemoSite {
public:
    // changes: merged into the demo's scenario of routing-sim (a JSON merge patch).
    explicit DemoSite(const nlohmann::ordered_json& changes = nlohmann::ordered_json::object())
        : sim(scenario(changes), SimRunner::Options{true})
    {
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        for (int company : {1, 2, 3, 5})
            QVERIFY(QDir().mkpath(exportRoot.filePath(QStringLiteral("empresa%1").arg(company))));
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-q"),
                    QStringLiteral("-d"),
                    db.name(),
                    QStringLiteral("-v"),
                    QStringLiteral("ON_ERROR_STOP=1"),
                    QStringLiteral("-v"),
                    QStringLiteral("export_root=") + exportRoot.path(),
                    QStringLiteral("-v"),
                    QStringLiteral("sim_url=") + sim.baseUrl(),
                    QStringLiteral("-f"),
                    QStringLiteral(ROUTING_SOURCE_DIR "/db/demo_data.sql")});
        QVERIFY(psql.waitForFinished(120000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        writeSettings(settingsValues());
    }

    // The settings of the demo, with some changed (an empty value leaves the key out).
    QList<std::pair<QString, QVariant>> settingsValues(const QList<std::pair<QString, QVariant>>& changes = {}) const
    {
        QList<std::pair<QString, QVariant>> values{
            {QStringLiteral("visilog/endpoint"), sim.tlsUrl(QString()).toString()},
            {QStringLiteral("visilog/namespace"), QStringLiteral("http://www.visilog.com.br/webservices/")},
            {QStringLiteral("visilog/password"), QStringLiteral("Sv#2024ws")},
            {QStringLiteral("ravex/username"), QStringLiteral("valto.integracao")},
            {QStringLiteral("ravex/password"), QStringLiteral("R4vex#Demo2024")},
            {QStringLiteral("trafegus/app_code"), QStringLiteral("415")},
            {QStringLiteral("net/ca_file"), SimRunner::testCaPath()}};
        for (const auto& [key, value] : changes) {
            values.erase(
                std::remove_if(values.begin(), values.end(), [&](const auto& kept) { return kept.first == key; }),
                values.end());
            if (!value.toString().isEmpty())
                values.append({key, value});
        }
        return values;
    }
    void writeSettings(const QList<std::pair<QString, QVariant>>& values)
    {
        settings.reset();
        settings = std::make_unique<ScopedSettings>(values);
    }

    // The settings file in use.
    static QString settingsPath() { return qEnvironmentVariable("ROUTING_SETTINGS"); }

    static nlohmann::ordered_json scenario(const nlohmann::ordered_json& changes)
    {
        QFile file(QStringLiteral(ROUTING_SOURCE_DIR "/sim/demo_scenario.json"));
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::ordered_json::object();
        nlohmann::ordered_json scenario = nlohmann::ordered_json::parse(file.readAll().toStdString());
        scenario.merge_patch(changes);
        return scenario;
    }

    QTemporaryDir exportRoot;
    TestDatabase db;
    SimRunner sim;
    std::unique_ptr<ScopedSettings> settings;
};

struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// The routing CLI of this build on the site's database, started with variables of its own added to the environment.
inline std::unique_ptr<QProcess> startRouting(const QString& database,
                                              const QStringList& arguments,
                                              const QList<std::pair<QString, QString>>& environment = {})
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGDATABASE"), database);
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing"), arguments);
    return process;
}

// Waits for it (two minutes at most).
inline ProgramRun finishRouting(QProcess& process)
{
    ProgramRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The routing CLI of this build on the site's database, with variables of its own added to the environment.
inline ProgramRun runRouting(const QString& database,
                             const QStringList& arguments,
                             const QList<std::pair<QString, QString>>& environment = {})
{
    const std::unique_ptr<QProcess> process = startRouting(database, arguments, environment);
    return finishRouting(*process);
}

} // namespace routing::test
