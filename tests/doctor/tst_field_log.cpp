// What the log categories show of a run: with QT_LOGGING_RULES="routing.*.debug=true" the statements, requests,
// locks, published files and runs of a dispatch with the SEFAZ check and of a Ravex send; with --verbose the
// info level alone. Never a password, a token, an order's or client's number or a date the run bound.

#include "demo_site.h"

#include <QDate>
#include <QRegularExpression>
#include <QtTest>

using namespace routing::test;

namespace {

// Each test builds a fresh DemoSite, runs the CLI as a process of its own through runRouting and
// searches its standard error, where the category lines are expected. Standard output supplies the
// order numbers and shows that the SEFAZ check took place. Those numbers and the dates of the
// period then become values that must be absent from the log. The pair here is a variable's name
// followed by its value, set for the child process alone.
const QStringList debugRules{QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("routing.*.debug=true")};

QStringList period()
{
    // Options and values alternate, so the dates sit at indexes 1 and 3. The secrecy check picks
    // them out by position, so a change of order here must be made there too.
    return {QStringLiteral("--from"),
            QDate::currentDate().addDays(-30).toString(QStringLiteral("dd/MM/yyyy")),
            QStringLiteral("--to"),
            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))};
}

// The first column of a list the CLI printed (after its header): the orders' numbers.
QStringList firstColumn(const QString& csv)
{
    // Cuts at the first comma without regard to CSV quoting, which holds while the first column
    // contains no comma. Output with nothing but the header gives an empty list.
    QStringList values;
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        values << lines[i].section(QLatin1Char(','), 0, 0);
    return values;
}

void verifyNothingSecret(const QString& log, const QStringList& boundValues)
{
    // A plain substring search, so a secret is also found inside a longer text such as an address
    // or a JSON body.
    for (const QString& secret : {QStringLiteral("R4vex#Demo2024"),
                                  QStringLiteral("Sv#2024ws"),
                                  QStringLiteral("Edoc#Demo"),
                                  QStringLiteral("edoc.valto"),
                                  QStringLiteral("demo-ravex-2f9c41"),
                                  QStringLiteral("valto.integracao"),
                                  QStringLiteral("Tr4fegus#Demo"),
                                  QStringLiteral("5f0e7c2a-9b1d-4c3e-8a6f-2d7b9e41c05a")})
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    for (const QString& value : boundValues) {
        // Matches whole words, since a short number may occur inside an unrelated longer one:
        // 240118 is found in "id=240118," but not in "12401187".
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(value)));
        QVERIFY2(!word.match(log).hasMatch(), qPrintable(value + QStringLiteral(" in\n") + log));
    }
}

} // namespace

class TestFieldLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void debugShowsWhatARunDidAndNoSecret()
    {
        DemoSite site;
        const QList<std::pair<QString, QString>> debug{{debugRules[0], debugRules[1]}};
        const ProgramRun pending =
            runRouting(site.db.name(), QStringList{"--company", "3", "orders", "pending"} + period());
        QCOMPARE(pending.status, 0);
        const QStringList orders = firstColumn(pending.out);
        // With no orders listed, the later search for their numbers would pass without having
        // checked anything.
        QVERIFY(orders.size() > 2);
        const ProgramRun dispatch =
            runRouting(site.db.name(), QStringList{"--company", "3", "--yes", "dispatch", "--all"} + period(), debug);
        QVERIFY2(dispatch.out.contains(QStringLiteral("sefaz: ")), qPrintable(dispatch.out + dispatch.err));
        const ProgramRun send =
            runRouting(site.db.name(), {"--company", "4", "monitor", "send-order", "240118"}, debug);
        QVERIFY2(send.status == 0, qPrintable(send.out + send.err));
        // The expected lines are looked for in both runs together, so either command may supply
        // one.
        const QString log = dispatch.err + send.err;
        for (const QString& expected : {QStringLiteral("routing.db: statement SELECT"),
                                        QStringLiteral("routing.db: lock 44535043/3 taken"),
                                        QStringLiteral("routing.net: GET 127.0.0.1:"),
                                        QStringLiteral("routing.net: POST 127.0.0.1:"),
                                        QStringLiteral("routing.sefaz: check of"),
                                        QStringLiteral("routing.dispatch: file published:"),
                                        QStringLiteral("routing.monitoring: run")})
            QVERIFY2(log.contains(expected), qPrintable(expected + QStringLiteral(" not in\n") + log));
        QVERIFY2(QRegularExpression(QStringLiteral("routing\\.db: statement .* - \\d+ rows in \\d+ ms"))
                     .match(log)
                     .hasMatch(),
                 qPrintable(log));
        // mid(1, 1) and mid(3, 1) take the two dates and leave out --from and --to.
        verifyNothingSecret(log, orders + period().mid(1, 1) + period().mid(3, 1) + QStringList{"240118"});
    }

    // --verbose: the runs and the files, not every statement.
    void verboseShowsTheInfoLevel()
    {
        DemoSite site;
        const ProgramRun dispatch = runRouting(
            site.db.name(), QStringList{"--verbose", "--company", "3", "--yes", "dispatch", "--all"} + period());
        QVERIFY2(dispatch.err.contains(QStringLiteral("routing.dispatch: run")), qPrintable(dispatch.err));
        QVERIFY2(dispatch.err.contains(QStringLiteral("routing.dispatch: file published:")), qPrintable(dispatch.err));
        QVERIFY2(!dispatch.err.contains(QStringLiteral("routing.db: statement")), qPrintable(dispatch.err));
        const ProgramRun quiet = runRouting(site.db.name(), QStringList{"--company", "3", "orders", "sent"} + period());
        QVERIFY2(!quiet.err.contains(QStringLiteral("routing.")), qPrintable(quiet.err));
    }
};

QTEST_GUILESS_MAIN(TestFieldLog)
#include "tst_field_log.moc"
