/*
 * Writes a scenario to a file, runs the simulator on it and learns from its standard output which
 * ports it took. Construction does all of this through start(), which reports failure in m_error
 * instead of throwing, so isRunning() has to be checked before the URLs are used. Requests come
 * back through the log file named on the command line, read afresh on each call.
 */
#include "support/sim_runner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#ifndef ROUTING_BINARY_DIR
#error "ROUTING_BINARY_DIR must name the build directory"
#endif
#ifndef ROUTING_SOURCE_DIR
#error "ROUTING_SOURCE_DIR must name the source directory"
#endif

namespace routing::test {

namespace {

const char* const tlsDir = ROUTING_SOURCE_DIR "/tests/support/tls/";

} // namespace

QString SimRunner::defaultProgram()
{
    return QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim");
}

QString SimRunner::testCaPath()
{
    return QString::fromUtf8(tlsDir) + QStringLiteral("test-ca.pem");
}

SimRunner::SimRunner(const nlohmann::ordered_json& scenario, const QString& program)
{
    start(QByteArray::fromStdString(scenario.dump(2)), program, {});
}

SimRunner::SimRunner(const QByteArray& scenarioText, const QString& program)
{
    start(scenarioText, program, {});
}

SimRunner::SimRunner(const nlohmann::ordered_json& scenario, const Options& options, const QString& program)
{
    start(QByteArray::fromStdString(scenario.dump(2)), program, options);
}

SimRunner::~SimRunner()
{
    // A test may have called stop() already; a second call finds the process ended and only
    // returns its result.
    stop();
}

void SimRunner::start(const QByteArray& scenarioText, const QString& program, const Options& options)
{
    const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
    m_logPath = m_dir.filePath(QStringLiteral("requests.jsonl"));
    QFile scenario(scenarioPath);
    // A short write counts as a failure too, so the simulator is not started on a truncated
    // scenario.
    if (!m_dir.isValid() || !scenario.open(QIODevice::WriteOnly) ||
        scenario.write(scenarioText) != scenarioText.size()) {
        m_error = QStringLiteral("cannot write the scenario into %1").arg(m_dir.path());
        return;
    }
    // Closing flushes QFile's buffer; the child could otherwise read an incomplete file.
    scenario.close();

    m_tls = options.tls;
    // Port 0 leaves the choice of a free port to the other side, so parallel runs do not collide;
    // readPort() then finds out the number.
    QStringList arguments = {QStringLiteral("--scenario"),
                             scenarioPath,
                             QStringLiteral("--port"),
                             QStringLiteral("0"),
                             QStringLiteral("--log"),
                             m_logPath};
    if (m_tls)
        arguments << QStringLiteral("--tls-cert") << QString::fromUtf8(tlsDir) + QStringLiteral("server.pem")
                  << QStringLiteral("--tls-key") << QString::fromUtf8(tlsDir) + QStringLiteral("server-key.pem")
                  << QStringLiteral("--tls-port") << QStringLiteral("0");
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_process.errorString());
        return;
    }
    // The first line tells the port, the second the https one; a simulator that cannot run says why on
    // stderr and exits.
    m_port = readPort(QString());
    // Skipped when the first line failed, since a second readPort() would replace the error that
    // explains the failure.
    if (m_port > 0 && m_tls)
        m_tlsPort = readPort(QStringLiteral("for https "));
}

int SimRunner::readPort(const QString& how)
{
    const QDeadlineTimer deadline(10000);
    // One wait may deliver only part of a line, hence the loop. All rounds share the 10 seconds,
    // and the loop ends early if the process exits.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QRegularExpression listening(QStringLiteral("^routing-sim listening %1on 127\\.0\\.0\\.1:(\\d+)$").arg(how));
    const QRegularExpressionMatch match = listening.match(line);
    if (match.hasMatch())
        return match.captured(1).toInt();
    // Gives a failing simulator up to two seconds to exit, so that its whole error text is there
    // to be read.
    m_process.waitForFinished(2000);
    m_error = QStringLiteral("routing-sim did not come up (line \"%1\"): %2")
                  .arg(line, QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed());
    return 0;
}

bool SimRunner::isRunning() const
{
    return m_port > 0 && (!m_tls || m_tlsPort > 0) && m_process.state() == QProcess::Running;
}

QString SimRunner::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl SimRunner::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

QUrl SimRunner::tlsUrl(const QString& pathAndQuery) const
{
    // The port is filled in before the path is appended, so a percent escape such as %20 in the
    // path is not taken for a placeholder.
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort) + pathAndQuery);
}

QByteArray SimRunner::logText() const
{
    QFile log(m_logPath);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QList<nlohmann::ordered_json> SimRunner::requests() const
{
    QList<nlohmann::ordered_json> lines;
    // The newline ending the last entry leaves an empty piece, which is skipped. Any other text
    // that is not valid JSON makes parse() throw.
    for (const QByteArray& line : logText().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(nlohmann::ordered_json::parse(line.toStdString()));
    }
    return lines;
}

int SimRunner::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    // An exit code counts only after a normal exit; a process ended by an unhandled signal gives
    // -1, as does one that had to be killed.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace routing::test
