#include "results/ResultPane.h"

#include "model/ResultModel.h"
#include "ui/Design.h"
#include "ui/StatusPanes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace quarvel::results {

namespace design = ui::design;

ResultPane::ResultPane(QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("nbMain"));
    buildGridPage();
    buildMessagePage();
    setCurrentWidget(m_gridPage);
}

void ResultPane::buildGridPage()
{
    m_gridPage = new QWidget(this);
    m_gridPage->setObjectName(QStringLiteral("GridPage"));
    auto* layout = new QVBoxLayout(m_gridPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_grid = new QTableView(m_gridPage);
    m_grid->setObjectName(QStringLiteral("grdResult"));
    m_grid->setFont(design::gridFont());
    m_grid->horizontalHeader()->setFont(design::gridTitleFont());
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    // Every row has the same height, so a million rows scroll without measuring any of them.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->horizontalHeader()->setResizeContentsPrecision(200);
    m_grid->setAccessibleName(QStringLiteral("查询结果"));
    m_model = new model::ResultModel(this);
    m_model->setObjectName(QStringLiteral("dsSelect"));
    m_grid->setModel(m_model);
    layout->addWidget(m_grid, 1);

    // Copy as every SQL client does, from the keyboard and the context menu.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto gridAction = [this](const QString& name, const QString& caption,
                                   const QKeySequence& keys, const std::function<void()>& run) {
        auto* action = new QAction(caption, m_grid);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        m_grid->addAction(action);
    };
    gridAction(QStringLiteral("actCopy"), QStringLiteral("复制"), QKeySequence::Copy,
               [this] { copySelection(false); });
    gridAction(QStringLiteral("actCopyWithNames"), QStringLiteral("复制（含列名）"),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { copySelection(true); });
    gridAction(QStringLiteral("actSelectAll"), QStringLiteral("全选"), QKeySequence::SelectAll,
               [this] { m_grid->selectAll(); });

    auto* statusBar = new QWidget(m_gridPage);
    statusBar->setObjectName(QStringLiteral("RzStatusBar1"));
    statusBar->setFixedHeight(design::kStatusBarHeight);
    statusBar->setFont(design::statusFont());
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(2, 0, 2, 0);
    statusLayout->setSpacing(2);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("stpResult"));
    statusLayout->addWidget(m_status, 1);
    auto* numLock = new ui::NumLockPane(statusBar);
    numLock->setObjectName(QStringLiteral("RzKeyStatus1"));
    numLock->setFixedWidth(design::kNumLockPaneWidth);
    statusLayout->addWidget(numLock);
    auto* clock = new ui::ClockPane(statusBar);
    clock->setObjectName(QStringLiteral("RzClockStatus1"));
    clock->setFixedWidth(design::kClockPaneWidth);
    statusLayout->addWidget(clock);
    layout->addWidget(statusBar);
    addWidget(m_gridPage);
}

void ResultPane::buildMessagePage()
{
    m_messagePage = new QWidget(this);
    m_messagePage->setObjectName(QStringLiteral("MsgPage"));
    auto* layout = new QVBoxLayout(m_messagePage);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = new QPlainTextEdit(m_messagePage);
    m_message->setObjectName(QStringLiteral("mmoResult"));
    m_message->setReadOnly(true);
    m_message->setAccessibleName(QStringLiteral("执行结果"));
    m_message->setFont(design::messageFont());
    m_message->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_message->setBackgroundRole(QPalette::Base);
    layout->addWidget(m_message);
    addWidget(m_messagePage);
}

void ResultPane::showPage(const QString& name)
{
    if (auto* page = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        setCurrentWidget(page);
}

QString ResultPane::pageName() const
{
    return currentWidget()->objectName();
}

void ResultPane::showResult(std::shared_ptr<const db::ResultSet> result)
{
    m_model->setResult(std::move(result));
    m_columnsFitted = false;
}

void ResultPane::noteRowsArrived()
{
    m_model->noteRowsArrived();
    if (!m_columnsFitted && m_model->rowCount() > 0) {
        fitColumns();
        m_columnsFitted = true;
    }
}

void ResultPane::showAllRows()
{
    m_model->showAllRows();
    fitColumns();
}

void ResultPane::fitColumns()
{
    // Only the columns on screen are measured: a result of thousands of columns would take
    // seconds, for widths nobody sees.
    const QHeaderView* header = m_grid->horizontalHeader();
    const int visible = m_grid->viewport()->width();
    int x = 0;
    for (int visual = header->visualIndexAt(0);
         visual >= 0 && visual < header->count() && x < visible; ++visual) {
        const int column = header->logicalIndex(visual);
        m_grid->resizeColumnToContents(column);
        if (m_grid->columnWidth(column) > design::kMaxAutoColumnWidth)
            m_grid->setColumnWidth(column, design::kMaxAutoColumnWidth);
        x += m_grid->columnWidth(column);
    }
}

void ResultPane::copySelection(bool withNames)
{
    QList<int> order;
    const QHeaderView* header = m_grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!m_grid->isColumnHidden(column))
            order.append(column);
    }
    const QString text = m_model->copyText(m_grid->selectionModel()->selection(), withNames, order);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void ResultPane::setStatus(const QString& text)
{
    m_status->setText(text);
}

void ResultPane::clearMessage()
{
    m_message->clear();
}

void ResultPane::showMessage(const QString& text)
{
    m_message->setPlainText(text);
}

void ResultPane::showError(const QString& text)
{
    setMessageColour(Qt::red);
    m_message->setPlainText(text);
}

void ResultPane::setMessageColour(const QColor& colour)
{
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::Text, colour);
    m_message->setPalette(palette);
}

QWidget* ResultPane::focusTarget() const
{
    return currentWidget() == m_messagePage ? static_cast<QWidget*>(m_message) : m_grid;
}

} // namespace quarvel::results
