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
    struct Options {
        // Also serve https on a free port, with the certificate of tests/support/tls that the authority of
        // testCaPath() signed. Nothing trusts that authority unless a test adds it.
        bool tls = false;
    };

    explicit SimRunner(const nlohmann::ordered_json& scenario, const QString& program = defaultProgram());
    explicit SimRunner(const QByteArray& scenarioText, const QString& program = defaultProgram());
    SimRunner(const nlohmann::ordered_json& scenario,
              const Options& options,
              const QString& program = defaultProgram());
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // False when the simulator did not come up (with https, when asked); errorString() says why (its own
    // messages included).
    bool isRunning() const;
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    QString baseUrl() const;
    // baseUrl() followed by a path with an optional query, such as "/sim/echo?a=1".
    QUrl url(const QString& pathAndQuery) const;
    // The same for https (Options::tls); 0 and an https URL of port 0 without it.
    int tlsPort() const { return m_tlsPort; }
    QUrl tlsUrl(const QString& pathAndQuery) const;
    qint64 processId() const { return m_process.processId(); }

    // The request log, one object per request in arrival order, and its raw text.
    QList<nlohmann::ordered_json> requests() const;
    QByteArray logText() const;

    // Sends SIGTERM and waits; the exit code, or -1 when it did not end normally.
    int stop();

    // ROUTING_BINARY_DIR/bin/routing-sim.
    static QString defaultProgram();
    // The PEM file of the test certificate authority, for a test's QSslConfiguration to trust.
    static QString testCaPath();

private:
    void start(const QByteArray& scenarioText, const QString& program, const Options& options);
    // The port of the line "routing-sim listening <how>on 127.0.0.1:<port>", or 0 (m_error says why).
    int readPort(const QString& how);

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_logPath;
    QString m_error;
    bool m_tls = false;
    int m_port = 0;
    int m_tlsPort = 0;
};

} // namespace routing::test

namespace nlohmann {
// QCOMPARE shows JSON values as their text.
inline char* toString(const ordered_json& value)
{
    return qstrdup(value.dump().c_str());
}
} // namespace nlohmann
