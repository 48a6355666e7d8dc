#pragma once

#include "sheet/ResultExport.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace quarvel::ui {
class Prompts;
}

// Threads: everything here belongs to the user-interface thread; the workbook is written by the
// export job (sheet/ResultExport.h) on Qt's thread pool.
namespace quarvel {

using ExportOutcome = sheet::ExportOutcome;

// The small window that shows an export's progress and lets the user stop it.
class ExportProgress : public QWidget
{
    Q_OBJECT
public:
    explicit ExportProgress(ui::Prompts& prompts);

    QLabel* label() const { return m_label; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* closeButton() const { return m_button; }

    // While the stop question is open.
    bool isAsking() const { return m_asking; }

    // The close button: asks whether to stop the export. One question at a time.
    void ConfirmStopExport();

signals:
    // The export waits while the question is open, and goes on or stops after the answer.
    void stopQuestionOpened();
    void stopQuestionAnswered(bool stop);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ui::Prompts& m_prompts;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_button = nullptr;
    bool m_asking = false;
};

// Creates the progress window, centred over `centreOver`, and shows it at once.
std::unique_ptr<ExportProgress> ShowExportProgress(ui::Prompts& prompts, QWidget* centreOver);

class GridState;

// An export under way, as the window sees it: the job, its progress window and the stop question.
// Made by ExportGridToExcel, a child of the grid's window; it deletes itself once it has ended.
class ExportRun : public QObject
{
    Q_OBJECT
public:
    ExportRun(sheet::ExportJob job, std::unique_ptr<ExportProgress> progress, QTableView* grid,
              ui::Prompts& prompts);
    // A run destroyed before its end (its window closing) stops the job.
    ~ExportRun() override;

    // The progress window (none when not asked for, and none once the export has ended).
    ExportProgress* progress() const { return m_progress; }
    const QFuture<ExportOutcome>& future() const { return m_job.future(); }

    // Asks whether to stop, as the progress window's close button does; the job waits for the
    // answer. OK stops it: while rows are written the run ends as soon as the job has dropped its
    // workbook, while the workbook is saved it ends at once and the job drops the workbook in the
    // background.
    void confirmStop();

signals:
    // Every row is written; the workbook is being saved.
    void saving();
    // Once, when the export has ended (or was stopped while its workbook was being saved); never
    // before ExportGridToExcel has returned.
    void finished(const ExportOutcome& outcome);

private:
    void showProgress(int value);
    void questionOpened();
    void questionAnswered(bool stop);
    void jobFinished();
    void end(const ExportOutcome& outcome);

    sheet::ExportJob m_job;
    QFutureWatcher<ExportOutcome> m_watcher;
    QPointer<ExportProgress> m_progress;
    std::unique_ptr<GridState> m_gridState;
    QPointer<QWidget> m_window; // where the question is asked without a progress window
    ui::Prompts& m_prompts;
    bool m_savingShown = false;
    bool m_asking = false;
    bool m_jobEnded = false; // while the question was open
    bool m_ended = false;
};

// Writes the result shown by `grid` (a grid over a query result) to an .xlsx workbook: a sheet
// named `sheetPrefix` + number for every `rowsPerSheet` rows, each with a bold header row, the
// grid's hidden columns left out. The target is replaced only by a complete workbook; a stopped
// or failed export leaves it as it was. The grid's current row and selection are kept.
//
// Returns at once: the workbook is written in the background while every window stays live;
// the run says when it has ended. Null when nothing started: a closed result, or a file that
// could not be created (reported here, as the "操作提示" message).
ExportRun* ExportGridToExcel(QTableView* grid, const QString& fileName, const QString& sheetPrefix,
                             int rowsPerSheet, bool showProgress, ui::Prompts& prompts);

} // namespace quarvel
