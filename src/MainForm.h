#pragma once

#include "ui/MainLayout.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace quarvel::db {
class Connection;
class Query;
} // namespace quarvel::db
namespace quarvel::editor {
class ScriptPane;
class SqlEditor;
} // namespace quarvel::editor
namespace quarvel::model {
class ResultModel;
}
namespace quarvel::results {
class ResultPane;
}
namespace quarvel::session {
class Session;
struct Outcome;
enum class RunKind;
} // namespace quarvel::session
namespace quarvel::sheet {
struct ExportOutcome;
}
namespace quarvel::ui {
class DisabledWhile;
class Prompts;
} // namespace quarvel::ui

namespace quarvel {

class ExportRun;

// The one main window. It holds the named components and the handlers, and wires the panes (the
// script pane above, the result pane below), the actions and the session; the work is theirs.
//
// Threads: the user-interface thread.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // `baseFolder` is the folder treated as the executable's own (conf/config.ini and the
    // product's files are looked up there); empty means the executable's folder.
    explicit TfrmMain(const QString& baseFolder = QString(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Message boxes and file dialogs go through this; tests install a scripted one.
    void setPrompts(ui::Prompts* prompts);
    ui::Prompts& prompts() const { return *m_prompts; }

    const QString& baseFolder() const { return m_baseFolder; }
    // Only while no statement runs.
    db::Connection& connection();
    session::Session& session() { return *Cnt; }

    // Current height of pnlMain, and a way to give it a new one (as the sizing bar does).
    int topHeight() const { return m_layout.topHeight(); }
    void setTopHeight(int height) { m_layout.setTopHeight(height); }

    bool ConnectDatabase();

    bool isReadOnlyMode() const { return m_readOnly; }

    // The run starts on the session's worker; its outcome is shown when it arrives. Running
    // statements is disabled meanwhile.
    void RunSql(const QString& text);
    void ExecuteCommand(const QString& text);
    void OpenQuery(db::Query* query, const QString& text);
    bool isRunning() const;
    // The export under way, if any.
    ExportRun* exportRun() const;

public slots:
    void actRunExecute();
    void actRunSelExecute();
    void actRunCurrentExecute();
    void actModalExecute();
    void actStopExecute();
    void switchFocus();
    void btnExportFileClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A slot that runs the handler so that whatever it throws ends in the default error report.
    std::function<void()> guarded(std::function<void()> handler);
    void buildActions();
    void wireSession();
    void FormCreate();
    void FormShow();
    void pnlMainCanResize(int& NewWidth, int& NewHeight, bool& Resize);
    void startRun(session::RunKind kind, const QString& sql);
    void CntFinished(const session::Outcome& outcome);
    void showCommandOutcome(const session::Outcome& outcome);
    void showQueryOutcome(const session::Outcome& outcome);
    void showError(const session::Outcome& outcome);
    void showNotConnected(const QString& reason);
    void exportFinished(const sheet::ExportOutcome& outcome, const QString& fileName);

    void mmoScriptChange();
    void btnOpenSqlClick();
    void btnSaveSqlClick();

    QString m_baseFolder;
    std::unique_ptr<ui::Prompts> m_ownPrompts;
    ui::Prompts* m_prompts = nullptr;
    bool m_shownOnce = false;
    bool m_readOnly = true;

    editor::ScriptPane* m_script = nullptr;
    results::ResultPane* m_results = nullptr;
    ui::MainLayout m_layout;

    // Components, named as their object names.
    ui::ResizablePanel* pnlMain = nullptr;
    QToolButton* btnOpenSql = nullptr;
    QToolButton* btnSaveSql = nullptr;
    QToolButton* btnExportFile = nullptr;
    QPushButton* btnRun = nullptr;
    QPushButton* btnRunSel = nullptr;
    QPushButton* btnStop = nullptr; // shown only while a statement runs
    QLabel* lblModal = nullptr;
    editor::SqlEditor* mmoScript = nullptr;
    QTableView* grdResult = nullptr;
    QLabel* stpResult = nullptr;
    QPlainTextEdit* mmoResult = nullptr;
    QObject* ActionList1 = nullptr;
    QAction* actRun = nullptr;
    QAction* actRunSel = nullptr;
    QAction* actRunCurrent = nullptr;
    QAction* actModal = nullptr;
    QAction* actStop = nullptr;
    QAction* actOpenScript = nullptr;
    QAction* actSaveScript = nullptr;

    // The connection and its statements, run off this thread.
    session::Session* Cnt = nullptr;
    db::Query* qrySelect = nullptr;
    model::ResultModel* dsSelect = nullptr;
    // Everything that must not start while a statement runs, disabled until its outcome.
    std::unique_ptr<ui::DisabledWhile> m_runLock;
    QPointer<ExportRun> m_export;
    // Everything that could change what the export reads, the session, the mode or the editor's
    // file, disabled until the export has ended.
    std::unique_ptr<ui::DisabledWhile> m_exportLock;
    QString m_connectFailure;        // why the connection at start failed
    int m_runFirstLine = 0;          // the editor line the running text starts at
    QString m_runText;               // what runs, as sent
    int m_resultsThisRun = 0;        // results begun in the run in flight
    bool m_closeAfterExport = false; // the window was closed during an export
};

} // namespace quarvel
