/*
 * Shows query output on two stacked pages: a grid page of result tabs, with one filter bar and one
 * status bar, and a message page of plain text. The first result always lives in m_first, and its
 * grid is built at once. Each further result from addResult waits in m_more, goes onto the tab bar
 * in a batch when placeTabs runs (m_onBar counts those already placed), and gets its grid only
 * when first shown. An optional information tab always stays last. The filter and status bars are
 * shared, so each tab keeps its own filterOpen and status, which showCurrentFilter and
 * showCurrentStatus redraw whenever the current tab or its row order changes.
 */
#include "results/ResultPane.h"

#include "model/ResultModel.h"
#include "results/FilterBar.h"
#include "results/ResultGrid.h"
#include "results/ValueViewer.h"
#include "session/OutcomeText.h"
#include "ui/Design.h"
#include "ui/StatusPanes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace quarvel::results {

namespace design = ui::design;

namespace {

QString resultTitle(int index)
{
    // Tabs are numbered from 1, so index 0 is titled 结果1.
    return QStringLiteral("结果%1").arg(index + 1);
}

} // namespace

QString filterStatus(int shown, int total)
{
    return QStringLiteral("显示 %1 / %2 条记录").arg(shown).arg(total);
}

ResultPane::ResultPane(QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("nbMain"));
    buildGridPage();
    buildMessagePage();
    setCurrentWidget(m_gridPage);
}

ResultGrid* ResultPane::makeGrid(QWidget* parent, model::ResultModel* model)
{
    auto* grid = new ResultGrid(parent);
    grid->setFont(design::gridFont());
    grid->horizontalHeader()->setFont(design::gridTitleFont());
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setWordWrap(false);
    // Every row has the same height, so a million rows scroll without measuring any of them.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height of the font's height plus 4 for every row, so no row is ever measured.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    // Widths come from the rows on screen only (ResultGrid measures them), never from rows
    // nobody sees.
    grid->horizontalHeader()->setResizeContentsPrecision(0);
    grid->setAccessibleName(QStringLiteral("查询结果"));
    grid->setTabKeyNavigation(false);
    // eventFilter uses this to send a plain Tab out of the grid.
    grid->installEventFilter(this);
    grid->setModel(model);
    // Copy as every SQL client does, from the keyboard and the context menu; the actions are
    // the first grid's, shared by every tab's.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // While the first grid is being made, m_first.grid is still null; its actions are added
    // afterwards in buildGridPage. Later grids add those same QAction objects, whose handlers act
    // on currentGrid() and currentModel(), so one set of actions serves every tab.
    if (m_first.grid)
        grid->addActions(m_first.grid->actions());
    connect(grid, &ResultGrid::valueRequested, this, &ResultPane::showValue);
    return grid;
}

void ResultPane::buildGridPage()
{
    m_gridPage = new QWidget(this);
    m_gridPage->setObjectName(QStringLiteral("GridPage"));
    auto* layout = new QVBoxLayout(m_gridPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tabs = new QTabWidget(m_gridPage);
    m_tabs->setObjectName(QStringLiteral("tabResults"));
    m_tabs->setDocumentMode(true);
    // The bar shows from two tabs on (showTabBar()); hidden by hand rather than by itself, so
    // that tabs come and go on a hidden bar.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_first.model = new model::ResultModel(this);
    m_first.model->setObjectName(QStringLiteral("dsSelect"));
    m_first.grid = makeGrid(m_tabs, m_first.model);
    m_first.grid->setObjectName(QStringLiteral("grdResult"));
    // The first tab's page is its grid itself, with no wrapper widget.
    m_first.page = m_first.grid;
    m_tabs->addTab(m_first.grid, resultTitle(0));
    showTabBar();
    layout->addWidget(m_tabs, 1);
    // Builds the grid of a tab shown for the first time, then redraws the shared bars for that
    // tab.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (ResultTab* tab = currentTab())
            ensureGrid(*tab);
        showCurrentFilter();
        showCurrentStatus();
    });
    watchOrder(m_first);

    const auto gridAction = [this](const QString& name, const QString& caption,
                                   const QList<QKeySequence>& keys,
                                   const std::function<void()>& run) {
        // The actions belong to the first grid and live as long as it does.
        auto* action = new QAction(caption, m_first.grid);
        action->setObjectName(name);
        action->setShortcuts(keys);
        // A shortcut fires only while focus is inside a widget carrying the action, which means
        // any grid that added these actions.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, run);
        m_first.grid->addAction(action);
    };
    gridAction(QStringLiteral("actCopy"), QStringLiteral("复制"), {QKeySequence::Copy},
               [this] { copySelection(false); });
    gridAction(QStringLiteral("actCopyWithNames"), QStringLiteral("复制（含列名）"),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}, [this] { copySelection(true); });
    gridAction(QStringLiteral("actSelectAll"), QStringLiteral("全选"), {QKeySequence::SelectAll},
               [this] { currentGrid()->selectAll(); });
    gridAction(QStringLiteral("actFitColumns"), QStringLiteral("调整列宽"), {},
               [this] { fitColumns(); });
    gridAction(QStringLiteral("actFilter"), QStringLiteral("筛选"),
               {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { openFilter(); });
    gridAction(QStringLiteral("actShowValue"), QStringLiteral("查看值"), {},
               [this] { showValue(currentGrid()->currentIndex()); });
    // Between the tabs, from anywhere in the results.
    const auto tabAction = [this](const QString& name, const QList<QKeySequence>& keys, int step) {
        // Held by the tab widget, so these shortcuts work from any tab, including the information
        // tab.
        auto* action = new QAction(m_tabs);
        action->setObjectName(name);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, step] { moveTab(step); });
        m_tabs->addAction(action);
    };
    tabAction(QStringLiteral("actNextResult"),
              {QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence(Qt::CTRL | Qt::Key_Tab)}, 1);
    tabAction(QStringLiteral("actPreviousResult"),
              {QKeySequence(Qt::CTRL | Qt::Key_PageUp),
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)},
              -1);

    m_filter = new FilterBar(m_gridPage);
    m_filter->hide();
    // The bar holds no text of its own for each tab: typing filters the current model, and
    // showCurrentFilter puts that model's text back when tabs change.
    connect(m_filter, &FilterBar::textEdited, this,
            [this](const QString& text) { currentModel()->setFilterText(text); });
    connect(m_filter, &FilterBar::closeRequested, this, &ResultPane::closeFilter);
    layout->addWidget(m_filter);

    auto* statusBar = new QWidget(m_gridPage);
    statusBar->setObjectName(QStringLiteral("RzStatusBar1"));
    statusBar->setFixedHeight(design::kStatusBarHeight);
    statusBar->setFont(design::statusFont());
    auto* statusLayout = new QHBoxLayout(statusBar);
    statusLayout->setContentsMargins(2, 0, 2, 0);
    statusLayout->setSpacing(2);
    m_status = new ui::TextPane(statusBar);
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
    // Only a direct child whose object name matches, such as GridPage or MsgPage; an unknown name
    // leaves the current page as it is.
    if (auto* page = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        setCurrentWidget(page);
}

QString ResultPane::pageName() const
{
    return currentWidget()->objectName();
}

ResultPane::ResultTab* ResultPane::currentTab()
{
    const int index = m_tabs->currentIndex();
    // Index -1 (no current tab) also maps to the first result.
    if (index <= 0)
        return &m_first;
    // Bar indexes 1 to m_onBar are m_more[index - 1]; any index past them is the information tab,
    // which gives null. With two extra results placed and an information tab, indexes 0 to 2 are
    // results and 3 is null.
    return index - 1 < int(m_onBar) ? m_more[size_t(index - 1)].get() : nullptr;
}

const ResultPane::ResultTab* ResultPane::currentTab() const
{
    // Shares the non-const lookup; nothing is changed through the pointer.
    return const_cast<ResultPane*>(this)->currentTab();
}

QTableView* ResultPane::grid() const
{
    return m_first.grid;
}

QTableView* ResultPane::currentGrid() const
{
    const ResultTab* tab = currentTab();
    // On the information tab, grid actions fall back to the first result's grid.
    return tab ? tab->grid : m_first.grid;
}

model::ResultModel* ResultPane::currentModel() const
{
    const ResultTab* tab = currentTab();
    return tab ? tab->model : m_first.model;
}

int ResultPane::resultCount() const
{
    // Also counts results added but not yet placed on the bar.
    return 1 + int(m_more.size());
}

void ResultPane::clearResults()
{
    // Moving to the first tab before removing the others means the current tab is not shifted with
    // each removal.
    m_tabs->setCurrentIndex(0);
    // On a hidden bar, a tab taken away lays out none of the others.
    m_tabs->tabBar()->hide();
    // removeTab only takes a page off the bar; the information tab goes too, since it is never tab
    // 0.
    while (m_tabs->count() > 1)
        m_tabs->removeTab(m_tabs->count() - 1);
    // Their grids and models go with their pages, the information text with its own.
    for (const auto& tab : m_more)
        delete tab->page;
    m_more.clear();
    m_onBar = 0;
    delete m_information;
    m_information = nullptr;
    m_first.status.clear();
    m_first.filterOpen = false;
    m_tabs->setTabToolTip(0, {});
    // Also closes the first tab's filter and empties its model.
    showResult(nullptr);
}

void ResultPane::showResult(std::shared_ptr<const db::ResultSet> result)
{
    m_first.model->setResult(std::move(result));
    // A new first result is fitted again when its rows come, and it starts unfiltered.
    m_first.columnsFitted = false;
    m_first.filterOpen = false;
    showCurrentFilter();
}

void ResultPane::setFirstHead(const QString& statementHead)
{
    m_tabs->setTabToolTip(0, statementHead);
}

void ResultPane::addResult(std::shared_ptr<const db::ResultSet> result,
                           const QString& statementHead)
{
    // Once kMostTabs results exist, further results are dropped without a tab.
    if (resultCount() >= kMostTabs)
        return;
    // The grid is made when the tab is first shown: a script of many selects fills its tabs
    // without making a grid for each.
    auto tab = std::make_unique<ResultTab>();
    tab->page = new QWidget(m_tabs);
    tab->page->hide(); // until it is on the bar
    auto* layout = new QVBoxLayout(tab->page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Parented to the page, so clearResults frees it with the page.
    tab->model = new model::ResultModel(tab->page); // goes with its tab
    tab->model->setResult(std::move(result));
    watchOrder(*tab);
    tab->head = statementHead;
    m_more.push_back(std::move(tab));
    // Results that start together (a script of short selects) go on the bar together, on the
    // next turn of the event loop, before any of their rows can be looked at.
    if (!std::exchange(m_placePosted, true))
        QMetaObject::invokeMethod(this, &ResultPane::placeTabs, Qt::QueuedConnection);
}

void ResultPane::placeTabs()
{
    m_placePosted = false;
    // Nothing left to place, so callers such as showInformation and moveTab can run this directly
    // and leave the queued call nothing to do.
    if (m_onBar == m_more.size())
        return;
    // Put on a hidden bar, tabs are laid out once, when it shows again, instead of all of them
    // again for each one.
    m_tabs->tabBar()->hide();
    for (; m_onBar < m_more.size(); ++m_onBar) {
        // Before the information tab, which stays last.
        const int index = int(m_onBar) + 1;
        m_tabs->insertTab(index, m_more[m_onBar]->page, resultTitle(index));
        m_tabs->setTabToolTip(index, m_more[m_onBar]->head);
    }
    showTabBar();
}

void ResultPane::showTabBar()
{
    // One result shows as its grid alone.
    m_tabs->tabBar()->setVisible(m_tabs->count() > 1);
}

void ResultPane::noteRowsArrived()
{
    // Arriving rows belong to the last result added, or to the first when it is the only one.
    ResultTab& tab = m_more.empty() ? m_first : *m_more.back();
    tab.model->noteRowsArrived();
    // Columns are fitted once, when the first rows show in a grid that exists; a grid made later
    // is fitted in ensureGrid.
    if (tab.grid && !tab.columnsFitted && tab.model->rowCount() > 0) {
        fitColumns(tab.grid);
        tab.columnsFitted = true;
    }
}

void ResultPane::showAllRows()
{
    // No more rows come: from now on each result can be sorted and filtered.
    m_first.model->setComplete();
    fitColumns(m_first.grid);
    for (const auto& tab : m_more) {
        tab->model->setComplete();
        if (tab->grid)
            fitColumns(tab->grid);
    }
}

void ResultPane::ensureGrid(ResultTab& tab)
{
    if (tab.grid)
        return;
    tab.grid = makeGrid(tab.page, tab.model);
    tab.page->layout()->addWidget(tab.grid);
    // Focus given to the page, as moveTab does, reaches the grid.
    tab.page->setFocusProxy(tab.grid);
    tab.grid->show(); // now, not when the layout gets round to it: keys and the export act on it
    // Fitted now only if rows exist; otherwise noteRowsArrived fits the grid when rows first
    // arrive.
    tab.columnsFitted = tab.model->rowCount() > 0;
    if (tab.columnsFitted)
        fitColumns(tab.grid);
}

void ResultPane::watchOrder(const ResultTab& tab)
{
    model::ResultModel* model = tab.model;
    connect(model, &model::ResultModel::orderChanged, this, [this, model] {
        // Any tab's model may change order, but the shared status bar is redrawn only for the
        // model on screen.
        if (model == currentModel())
            showCurrentStatus();
    });
}

void ResultPane::openFilter()
{
    ResultTab* tab = currentTab();
    // The information tab has no filter.
    if (!tab)
        return;
    tab->filterOpen = true;
    showCurrentFilter();
    m_filter->setFocus();
    m_filter->field()->selectAll();
}

void ResultPane::closeFilter()
{
    ResultTab* tab = currentTab();
    if (!tab)
        return;
    tab->filterOpen = false;
    tab->model->setFilterText({});
    showCurrentFilter();
    tab->grid->setFocus();
}

void ResultPane::showCurrentFilter()
{
    const ResultTab* tab = currentTab();
    const bool open = tab && tab->filterOpen;
    // setText is quiet, so restoring a tab's text does not filter its rows again.
    if (open)
        m_filter->setText(tab->model->filterText());
    m_filter->setVisible(open);
}

void ResultPane::showValue(const QModelIndex& index)
{
    const model::ResultModel* model = currentModel();
    // The index must come from the model on screen and a result must be loaded; a request from any
    // other model is ignored.
    if (!index.isValid() || index.model() != model || !model->result())
        return;
    const int column = index.column();
    auto* viewer = new ValueViewer(window());
    // The viewer deletes itself when closed; nothing else keeps it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    // storedRow maps the row as shown (sorted or filtered) to its place in the store.
    viewer->showValue(model->sharedResult(), model->storedRow(index.row()), column,
                      model->headerData(column, Qt::Horizontal).toString());
    viewer->show();
}

void ResultPane::showInformation(const QString& message)
{
    // Places any waiting results first, so the information tab lands after them.
    placeTabs(); // the information tab comes after every result's
    if (!m_information) {
        m_information = new QPlainTextEdit(m_tabs);
        m_information->setObjectName(QStringLiteral("mmoInformation"));
        m_information->setReadOnly(true);
        m_information->setFont(design::messageFont());
        m_information->setAccessibleName(QStringLiteral("信息"));
        m_tabs->addTab(m_information, QStringLiteral("信息"));
        showTabBar();
    }
    m_information->setPlainText(message);
}

void ResultPane::showStatuses(const session::Outcome& outcome)
{
    placeTabs();
    m_first.status = session::queryStatus(outcome, m_first.model->rowCount(), 0);
    // The information tab shows the first result's status.
    m_informationStatus = m_first.status;
    for (size_t i = 0; i < m_more.size(); ++i)
        m_more[i]->status = session::queryStatus(outcome, m_more[i]->model->rowCount(), int(i) + 1);
    showCurrentStatus();
}

void ResultPane::fitColumns()
{
    if (ResultTab* tab = currentTab())
        fitColumns(tab->grid);
}

void ResultPane::fitColumns(ResultGrid* grid)
{
    grid->fitColumnsOnScreen();
}

void ResultPane::copySelection(bool withNames)
{
    QTableView* grid = currentGrid();
    QList<int> order;
    const QHeaderView* header = grid->horizontalHeader();
    // Columns are copied in their on-screen order, without hidden ones.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!grid->isColumnHidden(column))
            order.append(column);
    }
    const QByteArray text =
        currentModel()->copyBytes(grid->selectionModel()->selection(), withNames, order);
    // With nothing selected, the clipboard keeps what it held.
    if (text.isEmpty())
        return;
    // The bytes as they are, under both names of plain text (one buffer, shared): a whole result
    // held as a QString would take twice the memory.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text);
    data->setData(QStringLiteral("text/plain"), text);
    QApplication::clipboard()->setMimeData(data);
}

void ResultPane::moveTab(int step)
{
    placeTabs();
    const int count = m_tabs->count();
    if (count < 2)
        return;
    // Wraps at both ends: with 3 tabs, stepping forward from 2 gives 0 and stepping back from 0
    // gives 2.
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + step + count) % count);
    m_tabs->currentWidget()->setFocus();
}

void ResultPane::setStatus(const QString& text)
{
    // On the information tab, the text becomes that tab's status.
    if (ResultTab* tab = currentTab())
        tab->status = text;
    else
        m_informationStatus = text;
    m_status->showText(text);
}

void ResultPane::setResultStatus(int tab, const QString& text)
{
    // Counts every result, placed or not, the same way as resultCount().
    ResultTab* result = tab == 0                       ? &m_first
                        : tab - 1 < int(m_more.size()) ? m_more[size_t(tab - 1)].get()
                                                       : nullptr;
    if (!result)
        return;
    result->status = text;
    showCurrentStatus();
}

void ResultPane::showCurrentStatus()
{
    const ResultTab* tab = currentTab();
    // A filtered result shows its shown and total row counts instead of its stored status.
    if (tab && tab->model->isFiltered())
        m_status->showText(filterStatus(tab->model->rowCount(), tab->model->resultRowCount()));
    else
        m_status->showText(tab ? tab->status : m_informationStatus);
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

bool ResultPane::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on every grid by makeGrid; it acts only while a Tab target is set.
    if (event->type() != QEvent::KeyPress || !m_tabTarget)
        return QStackedWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only a plain Tab is taken, and only while the target can accept focus; every other key goes
    // to the grid as usual.
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier ||
        !m_tabTarget->isVisible() || !m_tabTarget->isEnabled())
        return QStackedWidget::eventFilter(watched, event);
    m_tabTarget->setFocus(Qt::TabFocusReason);
    return true;
}

QWidget* ResultPane::focusTarget() const
{
    // On the grid page this is the current tab's widget: a grid, a result tab's page, or the
    // information text.
    return currentWidget() == m_messagePage ? static_cast<QWidget*>(m_message)
                                            : m_tabs->currentWidget();
}

} // namespace quarvel::results
