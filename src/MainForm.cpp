#include "MainForm.h"

#include "ExcelUtilObj.h"
#include "core/FileNames.h"
#include "core/SqlText.h"
#include "db/Statement.h"
#include "editor/FindBar.h"
#include "editor/ScriptPane.h"
#include "editor/SqlEditor.h"
#include "model/ResultModel.h"
#include "results/ResultPane.h"
#include "session/OutcomeText.h"
#include "session/Session.h"
#include "settings/ConnectionSettings.h"
#include "settings/IniFile.h"
#include "ui/AppInfo.h"
#include "ui/DisabledWhile.h"
#include "ui/ErrorReport.h"
#include "ui/Prompts.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <utility>

namespace quarvel {

using namespace quarvel::core;
using namespace quarvel::settings;
using namespace quarvel::ui;

TfrmMain::TfrmMain(const QString& baseFolder, QWidget* parent)
    : QWidget(parent)
    , m_baseFolder(baseFolder.isEmpty() ? QCoreApplication::applicationDirPath() : baseFolder)
    , m_ownPrompts(std::make_unique<WidgetPrompts>())
    , m_prompts(m_ownPrompts.get())
{
    m_script = new editor::ScriptPane(m_prompts);
    m_results = new results::ResultPane;
    m_layout = buildMainLayout(this, m_script, m_results);
    pnlMain = m_layout.pnlMain;
    btnOpenSql = m_layout.btnOpenSql;
    btnSaveSql = m_layout.btnSaveSql;
    btnExportFile = m_layout.btnExportFile;
    btnRun = m_layout.btnRun;
    btnRunSel = m_layout.btnRunSel;
    btnStop = m_layout.btnStop;
    lblModal = m_layout.lblModal;
    mmoScript = m_script->editor();
    grdResult = m_results->grid();
    stpResult = m_results->statusPane();
    mmoResult = m_results->messageView();
    dsSelect = m_results->model();
    qrySelect = new db::Query(this);
    qrySelect->setObjectName(QStringLiteral("qrySelect"));
    connect(qrySelect, &db::Query::resultChanged, this,
            [this] { m_results->showResult(qrySelect->sharedResult()); });

    buildActions();
    wireSession();
    connect(pnlMain, &ResizablePanel::heightChanged, this, [this](int width, int height) {
        bool resize = true;
        runGuarded(*m_prompts, this, [&] { pnlMainCanResize(width, height, resize); });
    });
    connect(mmoScript, &editor::SqlEditor::textChanged, this,
            guarded([this] { mmoScriptChange(); }));
    connect(mmoScript, &editor::SqlEditor::filesDropped, this, [this](const QStringList& paths) {
        // Dropped files open as Ctrl+O does, and not while that is off (during an export).
        if (actOpenScript->isEnabled())
            runGuarded(*m_prompts, this, [&] { m_script->loadDroppedFiles(paths); });
    });
    connect(btnOpenSql, &QToolButton::clicked, this, guarded([this] { btnOpenSqlClick(); }));
    connect(btnSaveSql, &QToolButton::clicked, this, guarded([this] { btnSaveSqlClick(); }));
    connect(btnExportFile, &QToolButton::clicked, this, guarded([this] { btnExportFileClick(); }));
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::setPrompts(Prompts* prompts)
{
    m_prompts = prompts ? prompts : m_ownPrompts.get();
    m_script->setPrompts(m_prompts);
}

db::Connection& TfrmMain::connection()
{
    return Cnt->connection();
}

bool TfrmMain::isRunning() const
{
    return Cnt->isRunning();
}

std::function<void()> TfrmMain::guarded(std::function<void()> handler)
{
    return [this, handler = std::move(handler)] { runGuarded(*m_prompts, this, handler); };
}

void TfrmMain::wireSession()
{
    Cnt = new session::Session(this);
    Cnt->setObjectName(QStringLiteral("Cnt"));
    connect(Cnt, &session::Session::finished, this, [this](const session::Outcome& outcome) {
        runGuarded(*m_prompts, this, [&] { CntFinished(outcome); });
    });
    // Completion offers the database's own names, read in the background.
    connect(Cnt, &session::Session::schemaRead, this, [this](const session::SchemaNames& names) {
        mmoScript->setSchema(names.tables, names.columns);
    });
    // A query's rows show while they arrive.
    connect(Cnt, &session::Session::resultStarted, this,
            [this](const std::shared_ptr<const db::ResultSet>& result, const QString& head) {
                // The run's first result replaces the last run's; each later one gets a tab.
                if (m_resultsThisRun++ > 0) {
                    m_results->addResult(result, head);
                    return;
                }
                m_results->clearResults();
                qrySelect->setResult(result);
                m_results->setFirstHead(head);
            });
    connect(Cnt, &session::Session::rowsArrived, m_results, &results::ResultPane::noteRowsArrived);
}

void TfrmMain::buildActions()
{
    ActionList1 = new QObject(this);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));

    auto makeAction = [this](const QString& name, const QString& caption, const QString& hint,
                             const QKeySequence& shortcut, std::function<void()> handler) {
        auto* action = new QAction(caption, ActionList1);
        action->setObjectName(name);
        action->setToolTip(hint.isEmpty() ? caption : hint);
        action->setStatusTip(hint);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // The shortcut lives on the window, also for actModal, which no control shows.
        addAction(action);
        connect(action, &QAction::triggered, this, guarded(std::move(handler)));
        return action;
    };
    actRun = makeAction(QStringLiteral("actRun"), QStringLiteral("执行(CTRL+R)"),
                        QStringLiteral("执行文本框中的SQL语句"), QKeySequence(Qt::CTRL | Qt::Key_R),
                        [this] { actRunExecute(); });
    actRunSel =
        makeAction(QStringLiteral("actRunSel"), QStringLiteral("执行选中的SQL"),
                   QStringLiteral("执行文本框中选中的SQL"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { actRunSelExecute(); });
    actRunCurrent =
        makeAction(QStringLiteral("actRunCurrent"), QStringLiteral("执行当前语句(Ctrl+Enter)"),
                   QStringLiteral("执行光标所在的SQL语句"), QKeySequence(Qt::CTRL | Qt::Key_Return),
                   [this] { actRunCurrentExecute(); });
    actRunCurrent->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    mmoScript->addContextAction(actRunCurrent);
    actModal =
        makeAction(QStringLiteral("actModal"), QStringLiteral("actModal"), QString(),
                   QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W), [this] { actModalExecute(); });
    actStop = makeAction(QStringLiteral("actStop"), QStringLiteral("停止(Esc)"),
                         QStringLiteral("停止正在执行的SQL语句"), QKeySequence(Qt::Key_Escape),
                         [this] { actStopExecute(); });
    actStop->setEnabled(false);
    // The keys every editor has; the buttons keep their own enabled state.
    actSaveScript = makeAction(QStringLiteral("actSaveScript"), QStringLiteral("保存"), QString(),
                               QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveSqlClick(); });
    actOpenScript = makeAction(QStringLiteral("actOpenScript"), QStringLiteral("打开"), QString(),
                               QKeySequence(Qt::CTRL | Qt::Key_O), [this] { btnOpenSqlClick(); });
    makeAction(QStringLiteral("actSwitchFocus"), QStringLiteral("切换焦点"), QString(),
               QKeySequence(Qt::Key_F6), [this] { switchFocus(); });
    bindButtonToAction(btnRun, actRun);
    bindButtonToAction(btnRunSel, actRunSel);
    btnStop->setText(actStop->text());
    connect(btnStop, &QPushButton::clicked, actStop, &QAction::trigger);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        runGuarded(*m_prompts, this, [this] { FormShow(); });
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Typed text is not thrown away without a word (a failed save throws, and keeps the window).
    bool canGo = false;
    runGuarded(*m_prompts, this, [&] { canGo = m_script->confirmScriptCanGo(); });
    if (!canGo) {
        event->ignore();
        return;
    }
    if (m_export) {
        // Asked as the progress window's own button asks; either way the window closes when the
        // export has ended, with its file (Cancel) or without (OK).
        m_closeAfterExport = true;
        m_export->confirmStop();
        event->ignore();
        return;
    }
    // Nothing may be left running on the server, and closing must not wait on it for long.
    Cnt->stopAndWait();
    QWidget::closeEvent(event);
}

void TfrmMain::FormCreate()
{
    m_readOnly = true;
    showMode(lblModal, m_readOnly);
}

void TfrmMain::FormShow()
{
    btnExportFile->hide();
    btnSaveSql->hide();
    ConnectDatabase();
}

void TfrmMain::pnlMainCanResize([[maybe_unused]] int& NewWidth, int& NewHeight,
                                [[maybe_unused]] bool& Resize)
{
    IniFile(configIniPath(m_baseFolder))
        .writeInteger(QStringLiteral("Quarvel"), QStringLiteral("TopHeight"), NewHeight);
}

bool TfrmMain::ConnectDatabase()
{
    Cnt->close();
    setTopHeight(readTopHeight(m_baseFolder));
    const core::ConnectionParams params = resolveConnectionSettings(m_baseFolder);
    try {
        m_connectFailure.clear();
        Cnt->open(params);
        Cnt->readSchema();
        return true;
    } catch (const std::exception& e) {
        // The reason is not shown here; a run attempt tells the user the database is missing,
        // and why.
        m_connectFailure = QString::fromUtf8(e.what());
        btnRun->setEnabled(false);
        btnRunSel->setEnabled(false);
        return false;
    }
}

void TfrmMain::actRunExecute()
{
    const editor::RunText run = m_script->wholeText();
    m_runFirstLine = run.firstLine;
    if (!run.text.isEmpty())
        RunSql(run.text);
}

void TfrmMain::actRunSelExecute()
{
    const editor::RunText run = m_script->selection();
    m_runFirstLine = run.firstLine;
    if (!run.text.isEmpty())
        RunSql(run.text);
}

void TfrmMain::actRunCurrentExecute()
{
    // The statement is selected, so that the user sees what runs, and runs as a selection.
    if (m_script->selectStatementAtCaret())
        actRunSelExecute();
}

void TfrmMain::actModalExecute()
{
    const bool readOnly = !m_readOnly;
    // An open transaction keeps its own access mode until it ends: switching now would show
    // read-only while a COMMIT still makes its writes permanent.
    if (readOnly && Cnt->inTransaction()) {
        m_prompts->message(this, QMessageBox::Information, appTitle(),
                           QStringLiteral("当前有未提交的事务，请先提交（COMMIT）或回滚（ROLLBACK）"
                                          "后再切换到只读模式。"),
                           QMessageBox::Ok);
        return;
    }
    m_readOnly = readOnly;
    showMode(lblModal, m_readOnly);
    // The server's session follows at the next run.
}

void TfrmMain::actStopExecute()
{
    Cnt->stop();
}

void TfrmMain::switchFocus()
{
    if (mmoScript->hasFocus())
        m_results->focusTarget()->setFocus();
    else
        mmoScript->setFocus();
}

void TfrmMain::btnExportFileClick()
{
    // The selected result tab's rows.
    QTableView* grid = m_results->currentGrid();
    if (grid->isHidden() || m_export)
        return;
    const QString chosen = m_prompts->saveFileName(
        this, {QStringLiteral("结果导出为EXCEL文件"), QStringLiteral("电子表格文件(*.xlsx)|*.xlsx"),
               QStringLiteral(".xlsx"), true, m_script->lastFolder()});
    if (chosen.isEmpty())
        return;
    m_script->rememberFolder(chosen);
    const QString fileName = withWorkbookExtension(chosen);
    m_export =
        ExportGridToExcel(grid, fileName, QStringLiteral("查询结果"), 65535, true, *m_prompts);
    if (!m_export)
        return;
    // The window stays live meanwhile: nothing may replace the result the export reads, change
    // the session, the mode or the editor's file, or start a second export, until it has ended.
    m_exportLock = std::make_unique<DisabledWhile>(actRun, actRunSel, actRunCurrent, actModal,
                                                   btnRun, btnRunSel, btnExportFile, btnOpenSql,
                                                   btnSaveSql, actOpenScript, actSaveScript);
    connect(m_export, &ExportRun::finished, this, [this, fileName](const ExportOutcome& outcome) {
        runGuarded(*m_prompts, this, [&] { exportFinished(outcome, fileName); });
    });
}

ExportRun* TfrmMain::exportRun() const
{
    return m_export;
}

void TfrmMain::exportFinished(const ExportOutcome& outcome, const QString& fileName)
{
    m_export = nullptr;
    m_exportLock.reset();
    if (std::exchange(m_closeAfterExport, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (outcome.status == ExportOutcome::Status::Failed)
        showErrorReport(*m_prompts, this, outcome.error);
    else
        m_results->setStatus(outcome.status == ExportOutcome::Status::Completed
                                 ? QStringLiteral("已导出 %1 条记录到 %2")
                                       .arg(outcome.rows)
                                       .arg(QDir::toNativeSeparators(fileName))
                                 : QStringLiteral("导出已停止，未写入文件。"));
}

void TfrmMain::RunSql(const QString& text)
{
    if (m_readOnly && isRefusedInReadOnly(text)) {
        m_prompts->message(this, QMessageBox::Critical, appTitle(), session::readOnlyRefusal(),
                           QMessageBox::Ok);
        mmoScript->setFocus();
        return;
    }
    btnExportFile->hide();
    if (!Cnt->canRun()) {
        showNotConnected(m_connectFailure);
        return;
    }
    if (isQueryText(text)) {
        qrySelect->close();
        m_results->clearResults();
        m_results->showPage(QStringLiteral("GridPage"));
        OpenQuery(qrySelect, text);
    } else {
        m_results->clearMessage();
        m_results->showPage(QStringLiteral("MsgPage"));
        ExecuteCommand(text);
    }
}

void TfrmMain::ExecuteCommand(const QString& text)
{
    m_results->setMessageColour(QApplication::palette().color(QPalette::Text));
    m_results->setStatus(session::runningText());
    startRun(session::RunKind::Command, text);
}

void TfrmMain::OpenQuery(db::Query* query, const QString& text)
{
    m_results->setStatus(session::runningText());
    m_results->setMessageColour(QApplication::palette().color(QPalette::Text));
    query->close();
    startRun(session::RunKind::Query, rewriteBackslashes(text));
}

void TfrmMain::startRun(session::RunKind kind, const QString& sql)
{
    m_runText = sql;
    m_resultsThisRun = 0;
    mmoScript->clearErrorLine();
    // Nothing can be queued behind the run or change under it; each gets its own state back.
    m_runLock = std::make_unique<DisabledWhile>(actRun, actRunSel, actRunCurrent, actModal, btnRun,
                                                btnRunSel, btnOpenSql, btnSaveSql, btnExportFile);
    actStop->setEnabled(true);
    btnStop->show();
    Cnt->start(kind, sql, m_readOnly);
}

void TfrmMain::CntFinished(const session::Outcome& outcome)
{
    // A statement that may have changed the tables: read their names again.
    if (outcome.ok && mayChangeSchema(m_runText))
        Cnt->readSchema();
    m_runLock.reset();
    actStop->setEnabled(false);
    btnStop->hide();
    if (outcome.notConnected) {
        m_results->setStatus({});
        showNotConnected(outcome.error);
        return;
    }
    if (outcome.kind == session::RunKind::Command)
        showCommandOutcome(outcome);
    else
        showQueryOutcome(outcome);
}

void TfrmMain::showCommandOutcome(const session::Outcome& outcome)
{
    // A command that returned rows is shown as a query would be, instead of its rows being
    // dropped while the run reports success.
    if (outcome.result && outcome.result->columnCount() > 0) {
        m_results->showPage(QStringLiteral("GridPage"));
        showQueryOutcome(outcome);
        return;
    }
    if (outcome.ok)
        m_results->showMessage(session::commandMessage(outcome));
    else
        showError(outcome);
    m_results->setStatus({});
}

void TfrmMain::showQueryOutcome(const session::Outcome& outcome)
{
    if (outcome.ok || session::keepsRows(outcome)) {
        if (qrySelect->sharedResult() != outcome.result)
            qrySelect->setResult(outcome.result);
        m_results->showAllRows();
        // Rows kept from a run that did not complete: why, on the message page behind the grid.
        if (!outcome.ok)
            m_results->showError(session::errorMessage(outcome, m_readOnly, m_runFirstLine));
        // What the statements without rows did is not lost behind the grid.
        if (session::hasInformation(outcome))
            m_results->showInformation(
                outcome.ok ? session::commandMessage(outcome)
                           : session::errorMessage(outcome, m_readOnly, m_runFirstLine));
    } else {
        // As a query that failed: nothing of it stays to be exported.
        qrySelect->close();
        m_results->clearResults();
        m_results->showPage(QStringLiteral("MsgPage"));
        showError(outcome);
        repaint();
    }
    m_results->showStatuses(outcome);
    btnExportFile->show();
}

void TfrmMain::showNotConnected(const QString& reason)
{
    m_prompts->message(this, QMessageBox::Critical, QStringLiteral("提示"),
                       session::notConnectedMessage(reason, Cnt->params()), QMessageBox::Ok);
}

void TfrmMain::showError(const session::Outcome& outcome)
{
    m_results->showError(session::errorMessage(outcome, m_readOnly, m_runFirstLine));
    m_script->markErrorLine(outcome.error, session::failedEditorLine(outcome, m_runFirstLine));
}

void TfrmMain::mmoScriptChange()
{
    btnSaveSql->setVisible(!mmoScript->IsEditorEmpty());
}

void TfrmMain::btnOpenSqlClick()
{
    m_script->openScript();
}

void TfrmMain::btnSaveSqlClick()
{
    m_script->saveScriptAs();
}

} // namespace quarvel
