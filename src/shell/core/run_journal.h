#pragma once

#include "shell/core/ui.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <exception>
#include <functional>
#include <future>

namespace routing {

class Database;

// How a run ended, as the journal keeps it.
namespace run_result {
inline const QString running = QStringLiteral("Em andamento");
inline const QString done = QStringLiteral("Concluída");
inline const QString warned = QStringLiteral("Concluída com avisos");
inline const QString failed = QStringLiteral("Falhou");
inline const QString cancelled = QStringLiteral("Cancelada");
} // namespace run_result

// The operations the journal names.
namespace run_operation {
inline const QString dispatch = QStringLiteral("Envio");
inline const QString redispatch = QStringLiteral("Reenvio");
inline const QString fileImport = QStringLiteral("Importação de arquivo");
inline const QString visilogImport = QStringLiteral("Importação Visilog");
inline const QString productsLoad = QStringLiteral("Carga inicial de produtos");
inline const QString vehiclesLoad = QStringLiteral("Carga inicial de veículos");
inline const QString clientsLoad = QStringLiteral("Carga inicial de clientes");
inline const QString returnUndo = QStringLiteral("Desfazer retorno");
// A monitoring operation: its action word follows the prefix ("Monitoramento: Envia Pedido").
inline const QString monitoringPrefix = QStringLiteral("Monitoramento");
QString monitoring(const QString& actionWord);
} // namespace run_operation

// One run's row in the journal (valto_mat.integracao_execucao). The row is written when the run begins,
// so that a run cut off (the connection lost) still shows as begun, and completed when it ends with its
// outcome, counts and files. The journal never fails a run: a row it cannot write is reported on the
// process's log and the run goes on.
class RunJournal : private Ui {
public:
    // Messages shown through ui() go on to forward (nowhere without one: no question is then answered Yes);
    // the first error shown is the run's failure, the first warning a completed run's remark.
    explicit RunJournal(Database& db, Ui* forward = nullptr);
    ~RunJournal() override;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // The screen's or terminal's Ui, watched.
    Ui& ui() { return *this; }

    // Writes the row; a second call does nothing.
    void begin(int company, const QString& operation, const QString& reference = {});
    bool begun() const { return m_begun; }
    // Whether its row was written: the module's tables are there and this user may write them.
    bool writing() const { return m_id != 0; }
    // The row's key (0 while it is not written).
    qint64 id() const { return m_id; }

    void countOrders(int count) { m_orders += count; }
    void countLines(int count) { m_lines += count; }
    void countRoutes(int count) { m_routes += count; }
    // Files are measured and hashed when the run ends, as the run left them; one gone by then is left out.
    void wrote(const QString& path) { m_files << std::pair{QStringLiteral("Gravado"), path}; }
    void read(const QString& path) { m_files << std::pair{QStringLiteral("Lido"), path}; }
    // A file the run leaves as it is from now on: hashed at once on a thread aside, while the run goes
    // on, so that its end need not read it again (unless it changed meanwhile). contentsAt: where the
    // file is until it gets its name (a rename keeps what the end compares).
    void hashNow(const QString& path, const QString& contentsAt = {});

    // The run failed for this reason (the first one given stays).
    void fail(const QString& reason);
    // Called before an error is shown through ui(): what the failure leaves open (a transaction and its
    // locks) is given up first, not after the user has read the message. An empty hook removes it.
    void setBeforeErrorShown(std::function<void()> hook) { m_beforeError = std::move(hook); }
    // The run kept part of its work though it failed for some of it: it ends completed with remarks, its
    // failure the remark.
    void partlyDone() { m_partlyDone = true; }
    // Completes the row: cancelled, failed, completed with remarks or completed. Later calls do nothing.
    void end();

    // Runs work; an exception that leaves it ends the row as failed (or cancelled) with its text.
    template <typename Work> decltype(auto) guard(Work&& work)
    {
        try {
            return work();
        } catch (const std::exception& e) {
            failWith(e);
            throw;
        }
    }

private:
    struct Digest {
        bool read = false;
        qint64 size = 0;
        QDateTime modified;
        QString sha256;
    };
    static Digest digestOf(const QString& path);
    Digest currentDigest(const QString& path);
    void failWith(const std::exception& e);
    QString measuredFiles();
    QString outcome() const;

    void message(MessageKind kind, const QString& text) override;
    bool confirm(const QString& text) override;
    QString saveFileName(const QString& title, const QString& filter, const QString& defaultSuffix) override;
    QString openFileName(const QString& title, const QString& filter) override;
    int execModal(QWidget* window) override;
    void processEvents() override;
    void copyToClipboard(const QString& text) override;
    void openDocument(const QString& path) override;

    Database& m_db;
    Ui* m_forward;
    qint64 m_id = 0;
    QString m_operation;
    bool m_begun = false;
    bool m_ended = false;
    bool m_cancelled = false;
    bool m_partlyDone = false;
    QString m_failure;
    QString m_remark;
    int m_orders = 0;
    int m_lines = 0;
    int m_routes = 0;
    QList<std::pair<QString, QString>> m_files; // direction, path
    QHash<QString, std::shared_future<Digest>> m_early;
    std::function<void()> m_beforeError;
};

} // namespace routing
