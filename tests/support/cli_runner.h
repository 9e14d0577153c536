#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace routing::test {

// What a run of the routing CLI ended with: its status and everything it printed.
struct CliRun {
    int exitCode = -1; // -1 when it did not end within a minute
    QString output;
    bool killed = false; // ended by a signal it did not handle
};

// Starts this build's routing CLI on the given database, its output and errors merged. A wrapper
// (a program and its first arguments) runs the CLI in its place, with the CLI's path and arguments after them.
QProcess* startRoutingCli(const QString& database, const QStringList& arguments, const QStringList& wrapper = {});
// Waits for the run, then releases the process.
CliRun finishCli(QProcess* cli);

} // namespace routing::test
