#pragma once

#include <QDate>
#include <QMap>
#include <QStringList>
#include <functional>
#include <map>

namespace routing {

class Database;
class TerminalUi;

// What a command of the routing CLI gets: the session's database, the terminal's dialogs, the company
// and the words after the command name.
struct CliContext {
    Database& db;
    TerminalUi& ui;
    int company;
    QStringList arguments;
};

// Exit statuses of the CLI.
enum CliStatus { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// Thrown for bad usage (unknown option, missing value); printed with the usage text, status 2.
struct UsageError {
    QString text;
};

using CliCommand = std::function<int(CliContext&)>;
// The commands the CLI knows, by name.
std::map<QString, CliCommand>& cliCommands();

// Parses the whole command line and runs the command; returns the exit status.
int runCli(const QStringList& arguments);

} // namespace routing
