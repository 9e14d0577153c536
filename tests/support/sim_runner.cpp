#include "support/sim_runner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#ifndef ROUTING_BINARY_DIR
#error "ROUTING_BINARY_DIR must name the build directory"
#endif

namespace routing::test {

QString SimRunner::defaultProgram()
{
    return QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim");
}

SimRunner::SimRunner(const nlohmann::ordered_json& scenario, const QString& program)
{
    start(QByteArray::fromStdString(scenario.dump(2)), program);
}

SimRunner::SimRunner(const QByteArray& scenarioText, const QString& program)
{
    start(scenarioText, program);
}

SimRunner::~SimRunner()
{
    stop();
}

void SimRunner::start(const QByteArray& scenarioText, const QString& program)
{
    const QString scenarioPath = m_dir.filePath(QStringLiteral("scenario.json"));
    m_logPath = m_dir.filePath(QStringLiteral("requests.jsonl"));
    QFile scenario(scenarioPath);
    if (!m_dir.isValid() || !scenario.open(QIODevice::WriteOnly) ||
        scenario.write(scenarioText) != scenarioText.size()) {
        m_error = QStringLiteral("cannot write the scenario into %1").arg(m_dir.path());
        return;
    }
    scenario.close();

    m_process.setProgram(program);
    m_process.setArguments({QStringLiteral("--scenario"),
                            scenarioPath,
                            QStringLiteral("--port"),
                            QStringLiteral("0"),
                            QStringLiteral("--log"),
                            m_logPath});
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("%1 did not start: %2").arg(program, m_process.errorString());
        return;
    }
    // The first line tells the port; a simulator that cannot run says why on stderr and exits.
    const QDeadlineTimer deadline(10000);
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    static const QRegularExpression listening(QStringLiteral("^routing-sim listening on 127\\.0\\.0\\.1:(\\d+)$"));
    const QRegularExpressionMatch match = listening.match(line);
    if (!match.hasMatch()) {
        m_process.waitForFinished(2000);
        m_error = QStringLiteral("routing-sim did not come up (first line \"%1\"): %2")
                      .arg(line, QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed());
        return;
    }
    m_port = match.captured(1).toInt();
}

QString SimRunner::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QUrl SimRunner::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

QByteArray SimRunner::logText() const
{
    QFile log(m_logPath);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

QList<nlohmann::ordered_json> SimRunner::requests() const
{
    QList<nlohmann::ordered_json> lines;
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
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace routing::test
