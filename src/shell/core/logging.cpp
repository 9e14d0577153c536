#include "shell/core/logging.h"

// Warnings only unless asked: a site turns the rest on when it wants to see what a run does.
Q_LOGGING_CATEGORY(lcDb, "routing.db", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "routing.net", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDispatch, "routing.dispatch", QtWarningMsg)
Q_LOGGING_CATEGORY(lcReturns, "routing.returns", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitoring, "routing.monitoring", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSefaz, "routing.sefaz", QtWarningMsg)

namespace routing::logging {

namespace {

QLoggingCategory::CategoryFilter rulesFilter = nullptr;

// The debug level of a routing category shows its info level too: "routing.*.debug=true" shows everything.
void debugShowsInfo(QLoggingCategory* category)
{
    if (rulesFilter)
        rulesFilter(category);
    if (qstrncmp(category->categoryName(), "routing.", 8) == 0 && category->isDebugEnabled())
        category->setEnabled(QtInfoMsg, true);
}

void installFilter()
{
    rulesFilter = QLoggingCategory::installFilter(debugShowsInfo);
}
Q_CONSTRUCTOR_FUNCTION(installFilter)

// The host may unload the plug-in: Qt must not keep calling a filter that is gone.
void removeFilter()
{
    QLoggingCategory::installFilter(rulesFilter);
}
Q_DESTRUCTOR_FUNCTION(removeFilter)

} // namespace

void showInfo()
{
    QLoggingCategory::setFilterRules(QStringLiteral("routing.*.info=true"));
}

} // namespace routing::logging
