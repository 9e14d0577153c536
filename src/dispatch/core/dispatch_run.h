#pragma once

#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/ledger.h"
#include "shell/core/database.h"
#include "shell/core/run_journal.h"

#include <QVariantMap>
#include <functional>

class QAbstractItemModel;

namespace routing {

class SelectableListModel;

// What a dispatch or re-dispatch run reads from the routing screen.
struct DispatchInputs {
    int company = 0;
    QVariantMap parameters;          // the company's parameter row
    SelectableListModel* list;       // the pending list (dispatch) or the sent list (re-dispatch)
    const QAbstractItemModel* shown; // what the list's grid shows (the list itself, or a filter over it)
    bool redispatch = false;
};

// What a run did: the orders the ledger now holds for its files, and those files.
struct DispatchOutcome {
    QList<qint64> dispatched;
    QStringList files;
};

// Hands the marked orders to the company's route planner: the layout's files in the export folder,
// then the integration ledger. An order goes out only in a complete file whose ledger rows committed:
// a file whose rows could not be recorded is removed again. One run per company at a time; orders
// another session sent meanwhile are left out. The refresh runs the screen's search once the ledger
// holds a file's orders.
class DispatchRun {
public:
    DispatchRun(DispatchContext& context, std::function<void()> refresh);

    // Runs after the user's confirmation; failures other than the writers' own escape to the caller. The
    // run is journaled (once per DispatchRun).
    DispatchOutcome run(const DispatchInputs& inputs);

private:
    void runLocked(const DispatchInputs& inputs, const QString& folder);
    void runGeneric(const DispatchInputs& inputs, const QString& folder);
    void runVisilog(const DispatchInputs& inputs, const QString& folder);
    void runFromDatabase(const DispatchInputs& inputs, int layout, const QString& folder);
    // Shows the export-folder message and hides the progress panel when no folder is configured.
    bool checkFolder(const QString& folder);
    // Unmarks the marked orders that stopped being pending since the list was read (sent by another
    // session, cancelled, blocked) and says which they are; meanwhile is done while the server checks.
    void leaveOutNoLongerPending(SelectableListModel& list, const std::function<void()>& meanwhile = {});
    // Records a written orders file in the ledger; when that fails, the run's files are withdrawn so that
    // the planner never reads an order the ledger does not hold.
    // opened: the transaction the ledger was sent ahead in, committed with it.
    // recordFirst: other rows recorded in the same transaction (the clients of the file).
    bool record(const QList<ledger::LedgerOrder>& orders,
                const ExportResult& file,
                const QString& folder,
                Database::Transaction* opened = nullptr,
                const std::function<void()>& recordFirst = {});
    // Writes a file's ledger rows in the run's own session, then gives the run's files their names; on
    // failure the files are withdrawn (kept hidden when the commit's outcome is unknown) and it says why.
    // write: true when it committed the transaction itself (false: the host's, still open).
    bool recordFile(const ExportResult& file, const QString& folder, const std::function<bool()>& write);
    void failRecording(const QString& message, bool keepFiles);
    // The rows the grid shows whose mark is set, in the grid's order.
    static QList<int> markedShownRows(const DispatchInputs& inputs);

    RunJournal m_journal; // watches the messages the run's context shows
    DispatchContext m_context;
    std::function<void()> m_refresh;
    DispatchOutcome m_outcome;
    int m_session = 0;
};

extern const QString dispatchQuestion;
extern const QString redispatchQuestion;
extern const QString nothingSelectedMessage;
// Another session is dispatching the company's orders.
QString dispatchBusyMessage(int company);
// The kind of work a run's session lock is taken for; its key is the company.
constexpr int dispatchLockSpace = 0x44535043;

} // namespace routing
