#pragma once

#include "route_return/core/return_import.h"

#include <QByteArray>
#include <functional>

namespace routing::route_return {

class ReturnRun;

// What a planner's part of a file run hands back: the file to store with the return, and the one
// message that replaces the usual end when orders were rejected (empty for the usual end).
struct FileBody {
    QByteArray bytes;
    QString rejectionFailure;
};

// The skeleton of a file import: scratch keys 1 and 2 cleared; one transaction from the route return
// row to the stored file, kept only when no line was rejected (never in an analysis); the
// re-sequencing of key 2's manifests after the commit; the messages and the result.
ImportOutcome runFileImport(ReturnRun& run, Ui& ui, const std::function<FileBody()>& body);

// Says what an analysis found.
QString analysisMessage(const ImportOutcome& outcome);

} // namespace routing::route_return
