#pragma once

// What the benchmarks share: a Ui that answers Yes and keeps the last message, and timing helpers.

#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <optional>

namespace routing::bench {

class QuietUi : public Ui {
public:
    void message(MessageKind, const QString& text) override { last = text; }
    bool confirm(const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(const QString&, const QString&) override { return {}; }
    int execModal(QWidget*) override { return 0; }
    void processEvents() override {}
    void copyToClipboard(const QString&) override {}
    void openDocument(const QString&) override {}
    QString last;
};

// The peak resident memory of this process so far, in MB (each benchmark is a program of its own).
inline double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds of each run (the median), inside a transaction that is rolled back afterwards.
template <typename F> double timeRolledBackMs(Database& db, F&& work, int runs = 3)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        Database::Transaction discarded(db);
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// The company with the most unrouted orders (into company) and up to count of them, newest first.
inline QList<qint64> unroutedOrders(Database& db, int count, int& company)
{
    company = db.value(QStringLiteral("SELECT codigo_empresa FROM valto_ven.pedido WHERE sequencial_romaneio IS NULL "
                                      "AND situacao NOT IN ('C', 'R') GROUP BY 1 ORDER BY count(*) DESC LIMIT 1"))
                  .toInt();
    Rows query = db.run(QStringLiteral("SELECT sequencial_pedido FROM valto_ven.pedido WHERE codigo_empresa = :e "
                                       "AND sequencial_romaneio IS NULL AND situacao NOT IN ('C', 'R') "
                                       "ORDER BY sequencial_pedido DESC LIMIT :n"),
                        {{QStringLiteral("e"), company}, {QStringLiteral("n"), count}});
    QList<qint64> orders;
    while (query.next())
        orders << query.value(0).toLongLong();
    return orders;
}

inline QStringList activePlates(Database& db)
{
    Rows query = db.run(QStringLiteral("SELECT DISTINCT numero_placa FROM valto_fro.equipamento "
                                       "WHERE ativo_inativo = 'A' AND numero_placa IS NOT NULL ORDER BY 1"));
    QStringList plates;
    while (query.next())
        plates << query.value(0).toString();
    return plates;
}

// What the route benchmarks import: count unrouted orders of the company with the most, and the active
// vehicles' plates; nothing (and a line saying so) when the database cannot give them.
struct RouteSample {
    int company = 0;
    QList<qint64> orders;
    QStringList plates;
};
// Attaches db to the benchmark database (the PG* variables) first.
inline std::optional<RouteSample> routeSample(Database& db, int count, const char* benchmark)
{
    db.attach(openConnection({}, QStringLiteral("bench")));
    RouteSample sample;
    sample.orders = unroutedOrders(db, count, sample.company);
    sample.plates = activePlates(db);
    if (sample.orders.size() == count && !sample.plates.isEmpty())
        return sample;
    QTextStream(stdout) << benchmark << ": the database has too few unrouted orders or no active vehicle" << Qt::endl;
    return std::nullopt;
}

// A route benchmark's program: the sample of the benchmark database, then the work; 1 when there is no sample.
inline int onRouteSample(int argc,
                         char** argv,
                         int count,
                         const char* benchmark,
                         const std::function<int(Database&, const RouteSample&)>& work)
{
    QCoreApplication app(argc, argv);
    Database db;
    const std::optional<RouteSample> sample = routeSample(db, count, benchmark);
    return sample ? work(db, *sample) : 1;
}

} // namespace routing::bench
