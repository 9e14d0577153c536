#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::test {

// routing-sim on a free port of 127.0.0.1 for one test, with its scenario and request log in a temporary
// folder; stopped (SIGTERM) when this goes away. Without a program, the one of this build.
class SimRunner {
public:
    explicit SimRunner(const nlohmann::ordered_json& scenario, const QString& program = defaultProgram());
    explicit SimRunner(const QByteArray& scenarioText, const QString& program = defaultProgram());
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // False when the simulator did not come up; errorString() says why (its own messages included).
    bool isRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    QString baseUrl() const;
    // baseUrl() followed by a path with an optional query, such as "/sim/echo?a=1".
    QUrl url(const QString& pathAndQuery) const;

    // The request log, one object per request in arrival order, and its raw text.
    QList<nlohmann::ordered_json> requests() const;
    QByteArray logText() const;

    // Sends SIGTERM and waits; the exit code, or -1 when it did not end normally.
    int stop();

    // ROUTING_BINARY_DIR/bin/routing-sim.
    static QString defaultProgram();

private:
    void start(const QByteArray& scenarioText, const QString& program);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_logPath;
    QString m_error;
    int m_port = 0;
};

} // namespace routing::test

namespace nlohmann {
// QCOMPARE shows JSON values as their text.
inline char* toString(const ordered_json& value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann
