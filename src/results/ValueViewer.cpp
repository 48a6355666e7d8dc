/*
 * Shows one cell of a result set in a dialog. A pool job runs shownValue to sort the cell into
 * null, binary (with a picture when its bytes decode as one), laid-out JSON or plain text with
 * page starts, while the dialog shows its waiting page. The job's value comes back through
 * m_watcher on the dialog's thread, and present switches to the page for its kind. showPage slices
 * the text by those page starts, and copyValue puts the stored bytes on the clipboard. The shared
 * ResultSet pointer keeps the cell's bytes alive for the job, the hex model and copying.
 */
#include "results/ValueViewer.h"

#include "core/Jobs.h"
#include "db/FieldKind.h"
#include "db/ResultSet.h"
#include "model/ValueText.h"
#include "ui/Design.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>

namespace quarvel::results {

namespace {

// The lines of a hex dump, made as the list shows them: 32 MB are two million lines nobody
// reads all of.
class HexDumpModel : public QAbstractListModel
{
public:
    // m_bytes is only a view, so it stays valid only while m_result, the result set it points
    // into, is held.
    HexDumpModel(std::shared_ptr<const db::ResultSet> result, QByteArrayView bytes, QObject* parent)
        : QAbstractListModel(parent)
        , m_result(std::move(result))
        , m_bytes(bytes)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // Only the invisible root has rows. The count comes from the byte count alone, and no line
        // text is made until data asks for it.
        return parent.isValid() ? 0 : int(model::hexDumpLines(m_bytes.size()));
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // Each line is built on demand from the row number, so only the lines the list actually
        // draws are ever formatted.
        return model::hexDumpLine(m_bytes, index.row());
    }

private:
    std::shared_ptr<const db::ResultSet> m_result; // holds the bytes
    QByteArrayView m_bytes;
};

// The byte count with its unit; for example, 1024 gives "1024 字节".
QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 字节").arg(bytes);
}

} // namespace

// Runs on a pool thread in showValue's job; it reads the result set and builds widget-free values
// only. A null cell returns the ShownValue as default-built, with no size, text or pages.
ShownValue shownValue(const db::ResultSet& result, int row, int column)
{
    const db::ResultSet::Cell cell = result.cell(row, column);
    ShownValue shown;
    if (cell.isNull())
        return shown;
    const QByteArrayView bytes = cell.bytes();
    shown.size = bytes.size();
    // Binary is chosen by the column's field kind, not by the bytes. The picture is decoded only
    // for a recognised format, otherwise it stays null and the viewer offers the hex dump alone.
    if (db::isBinaryKind(result.field(column).kind)) {
        shown.kind = ShownValue::Kind::Binary;
        if (const char* format = model::pictureFormatName(model::pictureFormat(bytes)))
            shown.picture = QImage::fromData(bytes, format);
        return shown;
    }
    // Bytes that prettyJson accepts are shown laid out; any other bytes are taken as UTF-8 text.
    if (const std::optional<QByteArray> json = model::prettyJson(bytes)) {
        shown.kind = ShownValue::Kind::Json;
        shown.text = QString::fromUtf8(*json);
    } else {
        shown.kind = ShownValue::Kind::Text;
        shown.text = QString::fromUtf8(bytes);
    }
    // Text and JSON get the start offset of each page, with pages limited by kPageChars; binary
    // values keep no pages.
    shown.pages = model::pageStarts(shown.text, ValueViewer::kPageChars);
    return shown;
}

// Builds a stack of four pages (waiting, null, text with its pager, and the binary tabs). Copy
// stays disabled until present has shown a value.
ValueViewer::ValueViewer(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgValue"));
    setWindowTitle(QStringLiteral("查看值"));
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("lblValueInfo"));
    layout->addWidget(m_info);

    m_pages = new QStackedWidget(this);
    m_waiting = new QLabel(QStringLiteral("正在读取……"), m_pages);
    m_waiting->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_waiting);
    m_null = new QLabel(QStringLiteral("NULL（空值）"), m_pages);
    m_null->setObjectName(QStringLiteral("lblNull"));
    m_null->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_null);
    m_text = new QPlainTextEdit(m_pages);
    m_text->setObjectName(QStringLiteral("mmoValue"));
    m_text->setReadOnly(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setFont(ui::design::gridFont());
    auto* textPage = new QWidget(m_pages);
    auto* textLayout = new QVBoxLayout(textPage);
    textLayout->setContentsMargins(0, 0, 0, 0);
    // Moves the text view out of m_pages into the page that also holds the pager, so the two
    // scroll and hide together.
    m_text->setParent(textPage);
    textLayout->addWidget(m_text, 1);
    m_pager = new QWidget(textPage);
    auto* pagerLayout = new QHBoxLayout(m_pager);
    pagerLayout->setContentsMargins(0, 0, 0, 0);
    m_previous = new QPushButton(QStringLiteral("上一页"), m_pager);
    m_previous->setObjectName(QStringLiteral("btnPreviousPage"));
    m_next = new QPushButton(QStringLiteral("下一页"), m_pager);
    m_next->setObjectName(QStringLiteral("btnNextPage"));
    m_pageLabel = new QLabel(m_pager);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    pagerLayout->addWidget(m_previous);
    pagerLayout->addWidget(m_pageLabel);
    pagerLayout->addWidget(m_next);
    pagerLayout->addStretch(1);
    textLayout->addWidget(m_pager);
    // showPage ignores numbers out of range, so these buttons cannot step past the first or last
    // page.
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_page + 1); });
    m_pages->addWidget(textPage);
    m_binary = new QTabWidget(m_pages);
    m_binary->setObjectName(QStringLiteral("tabValue"));
    auto* pictureArea = new QScrollArea(m_binary);
    m_picture = new QLabel(pictureArea);
    m_picture->setObjectName(QStringLiteral("imgValue"));
    m_picture->setAlignment(Qt::AlignCenter);
    pictureArea->setWidget(m_picture);
    pictureArea->setWidgetResizable(true);
    m_binary->addTab(pictureArea, QStringLiteral("图片"));
    m_hex = new QListView(m_binary);
    m_hex->setObjectName(QStringLiteral("lstHex"));
    m_hex->setUniformItemSizes(true);
    m_hex->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_hex->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_binary->addTab(m_hex, QStringLiteral("十六进制"));
    m_pages->addWidget(m_binary);
    layout->addWidget(m_pages, 1);

    auto* buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QStringLiteral("复制"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(QStringLiteral("btnCopyValue"));
    m_copy->setEnabled(false);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnCloseValue"));
    connect(m_copy, &QPushButton::clicked, this, &ValueViewer::copyValue);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // QFutureWatcher::setFuture stops watching the previous job, so only the latest value shown is
    // presented. The count check skips a job that ended without adding a result.
    connect(&m_watcher, &QFutureWatcher<ShownValue>::finished, this, [this] {
        if (m_watcher.future().resultCount() > 0)
            present(m_watcher.future().result());
    });
}

// m_ready goes false at once, so copying is refused until the new value has been presented.
void ValueViewer::showValue(std::shared_ptr<const db::ResultSet> result, int row, int column,
                            const QString& columnName)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(result && row >= 0 && row < result->rowCount());
    m_result = std::move(result);
    m_row = row;
    m_column = column;
    m_ready = false;
    setWindowTitle(QStringLiteral("查看值 - %1").arg(columnName));
    m_pages->setCurrentWidget(m_waiting);
    m_copy->setEnabled(false);
    // Never cancelled: a window closed meanwhile just does not hear of it, and the job lets the
    // result go when it ends.
    m_watcher.setFuture(
        core::startJob<ShownValue>(QThreadPool::globalInstance(),
                                   [result = m_result, row, column](QPromise<ShownValue>& promise) {
                                       // The job's own copy of the shared pointer keeps the result
                                       // set alive while the cell is read, even if the dialog
                                       // moves to another value meanwhile.
                                       promise.addResult(shownValue(*result, row, column));
                                   }));
}

void ValueViewer::present(ShownValue value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_value = std::move(value);
    switch (m_value.kind) {
    case ShownValue::Kind::Null:
        m_info->setText(QStringLiteral("NULL"));
        m_pages->setCurrentWidget(m_null);
        break;
    case ShownValue::Kind::Text:
    case ShownValue::Kind::Json:
        m_info->setText((m_value.kind == ShownValue::Kind::Json ? QStringLiteral("JSON（已排版），")
                                                                : QStringLiteral("文本，")) +
                        sizeText(m_value.size));
        // The pager shows only when the text spans more than one page; showPage(0) fills the text,
        // the label and the buttons.
        m_pager->setVisible(pageCount() > 1);
        showPage(0);
        // The text page is m_text's parent, set in the constructor.
        m_pages->setCurrentWidget(m_text->parentWidget());
        break;
    case ShownValue::Kind::Binary: {
        QString info = QStringLiteral("二进制，") + sizeText(m_value.size);
        const bool picture = !m_value.picture.isNull();
        if (picture) {
            info += QStringLiteral("，图片 %1 × %2")
                        .arg(m_value.picture.width())
                        .arg(m_value.picture.height());
            m_picture->setPixmap(QPixmap::fromImage(m_value.picture));
        }
        m_info->setText(info);
        // Without a picture, its tab is hidden and the hex tab is selected instead.
        m_binary->setTabVisible(0, picture);
        m_binary->setCurrentIndex(picture ? 0 : 1);
        // The previous value's hex model is deleted before its replacement. The new model takes
        // its own pointer to the result and reads the cell's bytes again on this thread.
        delete m_hex->model();
        m_hex->setModel(new HexDumpModel(m_result, m_result->cell(m_row, m_column).bytes(), m_hex));
        m_pages->setCurrentWidget(m_binary);
        break;
    }
    }
    m_copy->setEnabled(true);
    m_ready = true;
    // ready is emitted only after m_ready is set, so a listener can copy at once.
    emit ready();
}

void ValueViewer::showPage(int page)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // With no pages (not yet presented, or a binary value), every page number is out of range and
    // nothing changes.
    if (page < 0 || page >= pageCount())
        return;
    m_page = page;
    const qsizetype start = m_value.pages[size_t(page)];
    // The page ends where the next one starts, or at the text's end. With starts {0, 5000, 10000}
    // and 12000 characters, page 2 shows 10000 to 12000, labelled "第 3 / 3 页".
    const qsizetype end =
        page + 1 < pageCount() ? m_value.pages[size_t(page) + 1] : m_value.text.size();
    m_text->setPlainText(m_value.text.mid(start, end - start));
    m_pageLabel->setText(QStringLiteral("第 %1 / %2 页").arg(page + 1).arg(pageCount()));
    m_previous->setEnabled(page > 0);
    m_next->setEnabled(page + 1 < pageCount());
}

void ValueViewer::copyValue()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_ready || m_value.kind == ShownValue::Kind::Null)
        return;
    const QByteArrayView bytes = m_result->cell(m_row, m_column).bytes();
    auto* data = new QMimeData;
    // Binary values go on the clipboard as hex text, plus the decoded image when there is one.
    if (m_value.kind == ShownValue::Kind::Binary) {
        data->setData(QStringLiteral("text/plain"), db::hexText(bytes));
        if (!m_value.picture.isNull())
            data->setImageData(m_value.picture);
    } else {
        // As stored, not as laid out.
        data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes.toByteArray());
        // The same raw bytes are set under both text types, so a reader asking for either gets the
        // stored value rather than the JSON layout.
        data->setData(QStringLiteral("text/plain"), bytes.toByteArray());
    }
    QApplication::clipboard()->setMimeData(data);
}

} // namespace quarvel::results
