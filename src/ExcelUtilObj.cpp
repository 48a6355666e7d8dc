#include "ExcelUtilObj.h"

#include "db/Statement.h"
#include "model/ResultModel.h"
#include "sheet/SheetWriter.h"
#include "ui/Fonts.h"
#include "ui/Prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quarvel {

using namespace quarvel::model;
using namespace quarvel::ui;

namespace {

const QString kStartingText = QStringLiteral("正在启动Excel，请稍候……");
const QString kExportingText = QStringLiteral("请等待，正在导出数据……");
const QString kSavingText = QStringLiteral("正在保存文件，请稍候……");

bool onUiThread()
{
    return QThread::currentThread() == qApp->thread();
}

QColor desktopColour()
{
#ifdef Q_OS_WIN
    const COLORREF colour = GetSysColor(COLOR_DESKTOP);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
#else
    return QColor(0x3A, 0x6E, 0xA5); // the classic desktop blue
#endif
}

} // namespace

// The grid's current row and selection, put back however the export ends.
class GridState
{
public:
    explicit GridState(QTableView* grid)
        : m_grid(grid)
        , m_current(grid->currentIndex())
        , m_selection(grid->selectionModel() ? grid->selectionModel()->selection()
                                             : QItemSelection())
    {
    }
    ~GridState()
    {
        QItemSelectionModel* selection = m_grid ? m_grid->selectionModel() : nullptr;
        if (!selection)
            return;
        selection->setCurrentIndex(m_current, QItemSelectionModel::NoUpdate);
        selection->select(m_selection, QItemSelectionModel::ClearAndSelect);
    }
    GridState(const GridState&) = delete;
    GridState& operator=(const GridState&) = delete;

private:
    QPointer<QTableView> m_grid; // the window may go first
    QPersistentModelIndex m_current;
    QItemSelection m_selection;
};

ExportProgress::ExportProgress(Prompts& prompts)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmExportProgress"));
    setFixedSize(280, 120);
    setFont(designFont(QStringLiteral("宋体"), 13)); // size 10
    // The desktop colour shows only in the 1-pixel border around the panel.
    QPalette border = palette();
    border.setColor(QPalette::Window, desktopColour());
    setPalette(border);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlProgress"));
    panel->setFrameShape(QFrame::NoFrame);
    QPalette face = panel->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    panel->setPalette(face);
    panel->setAutoFillBackground(true);
    layout->addWidget(panel);

    // Child positions are the window's; the panel starts one pixel in.
    m_label = new QLabel(kStartingText, panel);
    m_label->setObjectName(QStringLiteral("lblProgress"));
    m_label->move(19, 24);
    m_label->adjustSize();
    m_bar = new QProgressBar(panel);
    m_bar->setObjectName(QStringLiteral("pgbProgress"));
    m_bar->setGeometry(19, 49, 260, 18);
    m_bar->setTextVisible(false);
    m_bar->setValue(0);
    m_button = new QPushButton(QStringLiteral("关闭"), panel);
    m_button->setObjectName(QStringLiteral("btnCloseProgress"));
    m_button->setGeometry(114, 79, 75, 25);
    connect(m_button, &QPushButton::clicked, this, &ExportProgress::ConfirmStopExport);
}

namespace {

// True when the user confirms the stop.
bool askToStop(Prompts& prompts, QWidget* parent)
{
    return prompts.message(parent, QMessageBox::Information, QStringLiteral("确认"),
                           QStringLiteral("真的要终止数据的导出吗？"),
                           QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void setLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

} // namespace

void ExportProgress::ConfirmStopExport()
{
    if (m_asking)
        return;
    m_asking = true;
    emit stopQuestionOpened();
    const bool stop = askToStop(m_prompts, this);
    m_asking = false;
    emit stopQuestionAnswered(stop);
}

void ExportProgress::closeEvent(QCloseEvent* event)
{
    // Closing the window from the keyboard asks like the button; the export closes it itself.
    event->ignore();
    ConfirmStopExport();
}

std::unique_ptr<ExportProgress> ShowExportProgress(Prompts& prompts, QWidget* centreOver)
{
    Q_ASSERT(onUiThread());
    auto window = std::make_unique<ExportProgress>(prompts);
    if (centreOver) {
        QRect frame = window->rect();
        frame.moveCenter(centreOver->frameGeometry().center());
        window->move(frame.topLeft());
    }
    window->show();
    window->repaint();
    return window;
}

ExportRun::ExportRun(sheet::ExportJob job, std::unique_ptr<ExportProgress> progress,
                     QTableView* grid, Prompts& prompts)
    : QObject(grid->window())
    , m_job(std::move(job))
    , m_progress(progress.release())
    , m_gridState(std::make_unique<GridState>(grid))
    , m_window(grid->window())
    , m_prompts(prompts)
{
    Q_ASSERT(onUiThread());
    if (m_progress) {
        setLabel(m_progress->label(), kExportingText);
        m_progress->bar()->setRange(0, m_job.rows());
        connect(m_progress, &ExportProgress::stopQuestionOpened, this, &ExportRun::questionOpened);
        connect(m_progress, &ExportProgress::stopQuestionAnswered, this,
                &ExportRun::questionAnswered);
    }
    connect(&m_watcher, &QFutureWatcherBase::progressValueChanged, this, &ExportRun::showProgress);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, &ExportRun::jobFinished);
    m_watcher.setFuture(m_job.future());
}

ExportRun::~ExportRun()
{
    if (!m_ended)
        m_job.stop(); // the job drops its workbook in the background
    m_watcher.disconnect(this);
    delete m_progress;
}

void ExportRun::showProgress(int value)
{
    if (m_ended)
        return;
    if (value < m_job.savingProgress()) {
        if (m_progress)
            m_progress->bar()->setValue(value);
        return;
    }
    if (m_savingShown)
        return;
    m_savingShown = true;
    if (m_progress) {
        setLabel(m_progress->label(), kSavingText);
        m_progress->bar()->setRange(0, 0); // busy: the library says nothing meanwhile
    }
    emit saving();
}

void ExportRun::confirmStop()
{
    Q_ASSERT(onUiThread());
    if (m_ended || m_asking)
        return;
    if (m_progress) {
        m_progress->ConfirmStopExport();
        return;
    }
    questionOpened();
    questionAnswered(askToStop(m_prompts, m_window));
}

void ExportRun::questionOpened()
{
    m_asking = true;
    m_job.suspend();
}

void ExportRun::questionAnswered(bool stop)
{
    m_asking = false;
    if (m_ended)
        return;
    if (stop && m_job.stop()) {
        // The job's own progress, read after the stop, not the last one shown: while the library
        // compresses the window is free at once and the job drops its workbook when that is done;
        // while rows are written (or before the job could say it saves) it stops at once.
        const bool whileSaving = m_job.future().progressValue() >= m_job.savingProgress();
        if (whileSaving || m_jobEnded)
            end({ExportOutcome::Status::Stopped, 0, {}});
        return;
    }
    // Going on, or too late to stop: the job ends on its own.
    m_job.resume();
    if (m_jobEnded)
        jobFinished();
}

void ExportRun::jobFinished()
{
    if (m_asking) {
        m_jobEnded = true; // the answer decides
        return;
    }
    const QFuture<ExportOutcome>& future = m_job.future();
    end(future.isCanceled() || future.resultCount() == 0 ? ExportOutcome{} : future.result());
}

void ExportRun::end(const ExportOutcome& outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    m_watcher.disconnect(this);
    if (m_progress) {
        // Later: the answer to its own question may still be on its way out.
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    m_gridState.reset();
    emit finished(outcome);
    deleteLater();
}

ExportRun* ExportGridToExcel(QTableView* grid, const QString& fileName, const QString& sheetPrefix,
                             int rowsPerSheet, bool showProgress, Prompts& prompts)
{
    Q_ASSERT(onUiThread());
    const auto* model = grid ? qobject_cast<const ResultModel*>(grid->model()) : nullptr;
    if (!model || !model->result())
        return nullptr;
    sheet::ExportPlan plan;
    // Held for the whole export: the rows stay readable whatever happens to the query meanwhile.
    plan.result = model->sharedResult();
    // The rows as the grid shows them, sorted or filtered; the list never changes once made.
    plan.order = model->shownOrder();
    plan.rows = model->rowCount();
    plan.sheetPrefix = sheetPrefix;
    plan.rowsPerSheet = rowsPerSheet;
    for (int field = 0; field < plan.result->columnCount(); ++field)
        if (!grid->isColumnHidden(field))
            plan.columns.append(sheet::exportColumn(
                *plan.result, field, model->headerData(field, Qt::Horizontal).toString()));

    std::unique_ptr<sheet::SheetWriter> writer;
    try {
        writer = std::make_unique<sheet::SheetWriter>(fileName);
    } catch (const sheet::SheetError& e) {
        prompts.message(grid->window(), QMessageBox::Critical, QStringLiteral("操作提示"),
                        QString::fromUtf8(e.what()), QMessageBox::Ok);
        return nullptr;
    }
    std::unique_ptr<ExportProgress> progress;
    if (showProgress)
        progress = ShowExportProgress(prompts, grid->window());
    return new ExportRun(sheet::ExportJob::start(std::move(plan), std::move(writer)),
                         std::move(progress), grid, prompts);
}

} // namespace quarvel
