#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace routing {

class Database;
class StagedFile;
class Ui;

// The files of one dispatch, kept under hidden names until the transaction that records their orders
// in the ledger commits; then all of them get their names at once. Left without that, every one is
// withdrawn: no planner sees a file whose orders are not recorded. The names are chosen while the
// folder's lock is held, and it is held until the files have them, so that two runs writing into one
// folder never choose the same name although neither file is there yet.
class RunFiles {
public:
    // execution: the run's journal row. The hidden names carry it, and so do the rows that let the next
    // run give the files their names should this process end between the commit and publish().
    RunFiles(Database& db, qint64 execution);
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // A new hidden file that will get the first name of nameFor(0), nameFor(1), ... that no file holds
    // and no run has chosen. Takes the folder's lock first (waiting while another run writes there).
    StagedFile& stage(const std::function<QString(int)>& nameFor);
    // The name the file will get.
    QString nameOf(const StagedFile& file) const;
    // A file its writer could not finish: it goes, and its name is free again.
    void withdraw(const StagedFile& file);
    // Where the file that will get this name waits until then (empty for a name of no file of the run).
    QString hiddenPathOf(const QString& name) const;
    bool isEmpty() const { return m_files.empty(); }
    // Inside the transaction that records the files' orders, just before its commit.
    void record();
    // After the commit: every file gets its name, in the order staged; returns the names. The folders'
    // locks are given back then.
    QStringList publish();
    // The commit's outcome is unknown (or the commit is the host's): the files stay hidden for the next
    // run of the company to settle (their rows are there exactly when the commit was kept).
    void keepForRecovery() { m_keep = true; }
    // The run is over: what was not published is withdrawn (or kept, see keepForRecovery()) and the
    // folders' locks are given back, before the run tells the user how it ended.
    void finish();

private:
    struct Entry {
        std::unique_ptr<StagedFile> file;
        QString name;
    };
    void lockFolder(const QString& folder);
    bool chosen(const QString& name);

    Database& m_db;
    qint64 m_execution;
    std::vector<Entry> m_files;
    QStringList m_lockedFolders;
    bool m_keep = false;
};

// What the dispatches of the company that were cut off left in its export folder: files whose orders
// were recorded get their names; hidden files of runs that recorded nothing are removed. Each is said
// through ui. Run under the company's dispatch lock (so none of those runs is still going). Returns how
// many runs it settled.
int finishCutOffDispatches(Database& db, Ui& ui, int company, const QString& folder, qint64 currentExecution);

} // namespace routing
