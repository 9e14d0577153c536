#pragma once

#include <QDate>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace routing {

class Database;
class TerminalUi;

// Exit statuses of the CLI.
enum CliStatus { CliOk = 0, CliFailed = 1, CliUsage = 2 };

// Thrown for bad usage (unknown option, missing value); printed on one line with the command's --help, status 2.
struct UsageError {
    QString text;
};

// A command's words and options as the command line gave them ("--name value" or "--name=value").
struct CliOptions {
    QStringList words;
    QMap<QString, QString> values;
    QSet<QString> flags;
    bool flag(const QString& name) const { return flags.contains(name); }
    QString required(const QString& name) const;
    QDate date(const QString& name) const;
    // --from and --to; --from after --to is bad usage.
    std::pair<QDate, QDate> period() const;
    // Bad usage when any word is left over.
    void noWords() const;
};

// What a command of the routing CLI gets: the session's database (not attached for a command that connects by
// itself), the terminal's dialogs, the company (0 when none was given), its options and the --db given.
struct CliContext {
    Database& db;
    TerminalUi& ui;
    int company;
    CliOptions options;
    QString url;
};

using CliCommand = std::function<int(CliContext&)>;

// One command of the CLI: its usage lines (without "routing"), the options it takes and what runs it.
struct CliCommandSpec {
    QString name;
    QStringList usage;
    QStringList valueOptions;
    QStringList flags;
    CliCommand run;
    // A command that opens the session itself (doctor) and needs no company.
    bool connectsItself = false;
};

// The commands the CLI knows.
const std::vector<CliCommandSpec>& cliCommands();

// Parses the whole command line and runs the command; returns the exit status.
int runCli(const QStringList& arguments);

} // namespace routing
