/*
 * Starts the routing CLI as a child process and collects its result in a separate step, so a test
 * can act while it runs.
 */
#include "support/cli_runner.h"

#include <memory>

namespace routing::test {

QProcess* startRoutingCli(const QString& database, const QStringList& arguments, const QStringList& wrapper)
{
    auto* cli = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGDATABASE"), database);
    cli->setProcessEnvironment(env);
    cli->setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = wrapper + QStringList{QStringLiteral(ROUTING_BINARY_DIR "/bin/routing")} + arguments;
    // The list is bound by reference, so start() sees it without the program just taken.
    cli->start(command.takeFirst(), command);
    return cli;
}

CliRun finishCli(QProcess* cli)
{
    // Every return, the timeout included, deletes the process; callers must not use the pointer
    // again.
    std::unique_ptr<QProcess> owned(cli);
    if (!cli->waitForFinished(60000))
        return {};
    return {cli->exitCode(), QString::fromUtf8(cli->readAll()), cli->exitStatus() == QProcess::CrashExit};
}

} // namespace routing::test
