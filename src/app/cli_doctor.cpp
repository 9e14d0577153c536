/*
 * Runs the site check, writes each finding as it arrives and fails the command when at least one
 * finding has the level Error.
 */
#include "app/cli_commands.h"
#include "doctor/core/site_check.h"

#include <QTextStream>

namespace routing {

int doctorCommand(CliContext& context)
{
    context.options.noWords();
    site_check::Request request;
    // Company 0 counts as none given, so the request keeps its own default.
    if (context.company != 0)
        request.company = context.company;
    request.login = context.options.flag(QStringLiteral("login"));
    bool failed = false;
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    site_check::checkSite(context.db, context.url, request, [&](const site_check::Finding& finding) {
        out << site_check::lineOf(finding) << Qt::endl;
        failed = failed || finding.level == site_check::Level::Error;
    });
    return failed ? CliFailed : CliOk;
}

} // namespace routing
