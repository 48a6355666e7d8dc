/*
 * Builds the main window's widget tree, and provides helpers that style and wire its controls.
 * buildMainLayout runs initResources and setUpForm first. It then stacks pnlMain over the result
 * pane in a vertical splitter, whose handle is pnlMain's sizing bar, and fills pnlTop with buttons
 * made by the two factories. Every widget in the returned MainLayout is parented, directly or
 * through others, into form, so form owns them all. ResizablePanel reports later height changes,
 * topHeight and setTopHeight read and move the splitter, and bindButtonToAction and showMode tie
 * buttons to actions and show the mode afterwards.
 */
#include "ui/MainLayout.h"

#include "ui/AppInfo.h"
#include "ui/Design.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

// The glyphs are compiled into a static library; make sure the linker keeps them.
static void initResources()
{
    // Q_INIT_RESOURCE has to be expanded outside any namespace, which is why this helper sits at
    // global scope. It must run before glyph() loads any ":/res/" pixmap, so buildMainLayout calls
    // it first.
    Q_INIT_RESOURCE(quarvel);
}

namespace quarvel::ui {

namespace {

// Pairs the normal pixmap with its "_disabled" twin, so a disabled button draws the second file.
// For name "open" the paths are :/res/open.png and :/res/open_disabled.png.
QIcon glyph(const QString& name)
{
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/res/%1.png").arg(name)), QIcon::Normal);
    icon.addPixmap(QPixmap(QStringLiteral(":/res/%1_disabled.png").arg(name)), QIcon::Disabled);
    return icon;
}

// setGeometry places the button where no layout manages it, as for open and save. setFixedSize
// keeps a layout from stretching the one that is managed, export. The accessible name falls back
// to the caption only when the hint is empty.
QToolButton* makeGlyphButton(QWidget* parent, const QString& objectName, const QString& glyphName,
                             const QString& caption, const QString& hint, const QRect& geometry)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(glyph(glyphName));
    button->setText(caption);
    button->setToolTip(hint);
    button->setAccessibleName(hint.isEmpty() ? caption : hint); // the caption is a design name
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setIconSize(QSize(design::kGlyphIconSize, design::kGlyphIconSize));
    button->setGeometry(geometry);
    button->setFixedSize(geometry.size());
    return button;
}

// A style sheet replaces the platform look, which is what lets the hover, pressed and disabled
// rules apply. arg() fills the single %1 with the colour's #rrggbb name.
QPushButton* makeRunButton(QWidget* parent, const QString& objectName, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    button->setFont(design::runButtonFont());
    // Hot-tracking: the border lights up under the mouse.
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black;"
                                         " border: 1px solid #a8a860; border-radius: 3px; }"
                                         "QPushButton:hover { border: 1px solid #3c78d8;"
                                         " background-color: #ffffa6; }"
                                         "QPushButton:pressed { background-color: #e6e673; }"
                                         "QPushButton:disabled { color: #8c8c8c;"
                                         " background-color: #f2f2c8; }")
                              .arg(QColor(design::kRunButtonColour).name()));
    return button;
}

void setUpForm(QWidget* form)
{
    form->setObjectName(QStringLiteral("frmMain"));
    form->setWindowTitle(appTitle());
    form->setFont(design::formFont());
    // Face colour: the button face.
    QPalette face = form->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    form->setPalette(face);
    // Without autofill the form would not paint the Window colour set just above behind its
    // children.
    form->setAutoFillBackground(true);
    form->resize(design::kFormWidth, design::kFormHeight);
    // Centres the window on the screen's available area: an 800x600 form on a 1920x1040 area lands
    // at (560, 220). With no screen yet, the window keeps the position Qt gave it.
    if (const QScreen* screen = form->screen()) {
        QRect frame(QPoint(), form->size());
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
}

} // namespace

// The first resize arrives with an invalid oldSize, which is how the check below tells the initial
// layout apart. A hidden panel or a change of width alone emits nothing. The signal carries the
// new width along with the height.
void ResizablePanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The first layout of the window gives the panel its design height; only later changes are
    // the user's (or the restored setting's) and are reported.
    if (isVisible() && event->oldSize().isValid() &&
        event->oldSize().height() != event->size().height())
        emit heightChanged(event->size().width(), event->size().height());
}

int MainLayout::topHeight() const
{
    return pnlMain->height();
}

// Keeps the splitter's current total and gives the rest to the results. With sizes {200, 400},
// setTopHeight(250) sets {250, 350}, and 700 sets {700, 0}, clamped at 0. Before the splitter is
// laid out both sizes can be 0, so the design form height serves as the total instead.
void MainLayout::setTopHeight(int height)
{
    const QList<int> sizes = splMain->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        splMain->setSizes({height, design::kFormHeight - height});
    else
        splMain->setSizes({height, qMax(0, total - height)});
}

MainLayout buildMainLayout(QWidget* form, QWidget* editorPane, QWidget* resultPane)
{
    initResources();
    setUpForm(form);
    MainLayout l;
    // Zero margins and spacing let the splitter fill the whole form.
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    // pnlMain above the results; the splitter handle is pnlMain's sizing bar.
    l.splMain = new QSplitter(Qt::Vertical, form);
    l.splMain->setObjectName(QStringLiteral("splMain"));
    // Non-collapsible children keep the sizing bar from dragging either pane down to nothing;
    // pnlMain's minimum height below sets how far it can shrink.
    l.splMain->setChildrenCollapsible(false);
    l.splMain->setHandleWidth(design::kSizingBarWidth);
    formLayout->addWidget(l.splMain);

    l.pnlMain = new ResizablePanel(l.splMain);
    l.pnlMain->setObjectName(QStringLiteral("pnlMain"));
    l.pnlMain->setFrameShape(QFrame::Box);
    l.pnlMain->setFrameShadow(QFrame::Sunken); // a groove
    l.pnlMain->setMinimumHeight(design::kTopMinimumHeight);
    auto* topLayout = new QHBoxLayout(l.pnlMain);
    topLayout->setContentsMargins(2, 2, 2, 2);
    topLayout->setSpacing(0);
    editorPane->setParent(l.pnlMain);
    // Stretch 1 gives the editor all the width that pnlTop's fixed width leaves.
    topLayout->addWidget(editorPane, 1);

    l.pnlTop = new QFrame(l.pnlMain);
    l.pnlTop->setObjectName(QStringLiteral("pnlTop"));
    l.pnlTop->setFixedWidth(design::kTopPanelWidth);
    l.pnlTop->setFrameShape(QFrame::NoFrame);
    topLayout->addWidget(l.pnlTop);

    l.pnl1 = new QFrame(l.pnlTop);
    l.pnl1->setObjectName(QStringLiteral("pnl1"));
    l.pnl1->setFrameShape(QFrame::Box);
    l.pnl1->setFrameShadow(QFrame::Plain);
    l.pnl1->setLineWidth(1);
    l.pnl1->setFixedWidth(design::kGlyphPanelWidth);

    l.btnOpenSql =
        makeGlyphButton(l.pnl1, QStringLiteral("btnOpenSql"), QStringLiteral("open"), QString(),
                        QStringLiteral("打开sql脚本文件"), design::kOpenButton);
    l.btnSaveSql = makeGlyphButton(l.pnl1, QStringLiteral("btnSaveSql"), QStringLiteral("save"),
                                   QStringLiteral("Save"), QStringLiteral("存为sql脚本文件"),
                                   design::kSaveButton);
    l.btnExportFile =
        makeGlyphButton(l.pnl1, QStringLiteral("btnExportFile"), QStringLiteral("export"),
                        QStringLiteral("Month View"), QStringLiteral("导出查询结果为EXCEL文件"),
                        design::kExportButton);

    // The run, selection-run and stop buttons and both labels are placed by their design
    // geometries. The layout set on pnlTop below manages only pnl1, so these keep their positions.
    l.btnRun = makeRunButton(l.pnlTop, QStringLiteral("btnRun"), design::kRunButton);
    l.btnRunSel = makeRunButton(l.pnlTop, QStringLiteral("btnRunSel"), design::kRunSelButton);
    l.btnStop = makeRunButton(l.pnlTop, QStringLiteral("btnStop"), design::kStopButton);
    l.btnStop->hide();

    l.lblModal = new QLabel(l.pnlTop);
    l.lblModal->setObjectName(QStringLiteral("lblModal"));
    l.lblModal->setGeometry(design::kModeLabel);
    l.lblModal->setFont(design::modeFont());
    l.lblTransaction = new QLabel(QStringLiteral("事务未提交"), l.pnlTop);
    l.lblTransaction->setObjectName(QStringLiteral("lblTransaction"));
    l.lblTransaction->setGeometry(design::kTransactionLabel);
    l.lblTransaction->setFont(design::transactionFont());
    l.lblTransaction->setToolTip(
        QStringLiteral("当前会话有未提交的事务（COMMIT 提交，ROLLBACK 回滚）"));
    QPalette transactionPalette = l.lblTransaction->palette();
    // The same colour showMode uses for the writable mode.
    transactionPalette.setColor(QPalette::WindowText, design::kWritableColour);
    l.lblTransaction->setPalette(transactionPalette);
    l.lblTransaction->hide();

    // pnl1 fills pnlTop's height; btnExportFile is anchored to its bottom, as far from it as at
    // the design height (the open and save buttons keep their places at the top).
    auto* glyphColumn = new QHBoxLayout(l.pnlTop);
    glyphColumn->setContentsMargins(0, 0, 0, 0);
    glyphColumn->addWidget(l.pnl1);
    // The trailing stretch holds pnl1, at its fixed width, against pnlTop's left edge.
    glyphColumn->addStretch();
    auto* glyphs = new QVBoxLayout(l.pnl1);
    glyphs->setContentsMargins(0, 0, 0, design::kExportButtonBottomMargin);
    // This stretch takes all spare height above the export button. Open and save are not in this
    // layout and stay at their fixed geometries.
    glyphs->addStretch();
    glyphs->addWidget(l.btnExportFile, 0, Qt::AlignLeft);
    // Placed while hidden too, so that it shows where it belongs.
    QSizePolicy exportPolicy = l.btnExportFile->sizePolicy();
    exportPolicy.setRetainSizeWhenHidden(true);
    l.btnExportFile->setSizePolicy(exportPolicy);

    resultPane->setParent(l.splMain);
    l.splMain->addWidget(resultPane);
    // pnlMain keeps its height when the window is resized; the results take the rest.
    l.splMain->setStretchFactor(0, 0);
    l.splMain->setStretchFactor(1, 1);
    // Set before the window is shown, so ResizablePanel does not report this first split.
    l.splMain->setSizes({design::kTopHeight, design::kFormHeight - design::kTopHeight});
    return l;
}

// Only the text and tooltip are copied, now and on every changed signal, so a change to the
// action's enabled state leaves the button's own state as it was. With button as the context
// object, the connection ends when the button is destroyed.
void bindButtonToAction(QPushButton* button, QAction* action)
{
    auto sync = [button, action] {
        button->setText(action->text());
        button->setToolTip(action->toolTip());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

void showMode(QLabel* label, bool readOnly)
{
    // The colour goes through the WindowText role, the one QLabel draws its text with.
    label->setText(readOnly ? QStringLiteral("只读模式") : QStringLiteral("可写模式"));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     readOnly ? design::kReadOnlyColour : design::kWritableColour);
    label->setPalette(palette);
}

} // namespace quarvel::ui
