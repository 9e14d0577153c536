#pragma once

#include "dispatch/core/dispatch_files.h"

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

// Hands the marked orders to the company's route planner: the layout's files in the export folder,
// then the integration ledger. The refresh runs the screen's search after each ledger row.
class DispatchRun {
public:
    DispatchRun(DispatchContext& context, std::function<void()> refresh);

    // Runs after the user's confirmation; failures other than the writers' own escape to the caller.
    void run(const DispatchInputs& inputs);

private:
    void runFromRecords(const DispatchInputs& inputs, int layout, const QString& folder);
    void runFromDatabase(const DispatchInputs& inputs, int layout, const QString& folder);
    // Shows the export-folder message and hides the progress panel when no folder is configured.
    bool checkFolder(const QString& folder);
    // The rows the grid shows whose mark is set, in the grid's order.
    static QList<int> markedShownRows(const DispatchInputs& inputs);

    DispatchContext& m_context;
    std::function<void()> m_refresh;
};

extern const QString dispatchQuestion;
extern const QString redispatchQuestion;
extern const QString nothingSelectedMessage;

} // namespace routing
