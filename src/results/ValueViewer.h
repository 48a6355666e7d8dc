#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace quarvel::db {
class ResultSet;
}

namespace quarvel::results {

// A value as the viewer shows it, worked out away from the window.
struct ShownValue
{
    enum class Kind
    {
        Null,
        Text,
        Json, // text laid out as JSON
        Binary,
    };
    Kind kind = Kind::Null;
    QString text;                 // Text and Json: all of it
    std::vector<qsizetype> pages; // Text and Json: where the pages of `text` start
    QImage picture;  // Binary: when the bytes are a PNG, JPEG, GIF or BMP picture that reads
    qint64 size = 0; // in bytes, as stored
};

// Works out how the cell at `row` (stored) and `column` of `result` shows: NULL as such, text
// whole, JSON objects and arrays laid out, binary with its picture when it is one.
//
// Threads: any.
ShownValue shownValue(const db::ResultSet& result, int row, int column);

// dlgValue: a read-only window with one whole value of a result (not the grid's preview), its
// text wrapped (in pages of kPageChars characters: a text box lays a 32 MB line out for tens of
// seconds), or its bytes as a hex dump with offsets and as a picture; "复制" puts the value
// on the clipboard (text as it is stored, binary as 0x and hex digits, a picture as a picture
// too). The value is worked out on Qt's thread pool; the window shows at once and fills in when
// it is ready.
//
// Threads: the user-interface thread.
class ValueViewer : public QDialog
{
    Q_OBJECT
public:
    explicit ValueViewer(QWidget* parent = nullptr);

    // Shows the cell at stored `row` and `column` of `result`, titled with the column's name.
    void showValue(std::shared_ptr<const db::ResultSet> result, int row, int column,
                   const QString& columnName);

    // Whether the value is shown (not still being worked out).
    bool isReady() const { return m_ready; }
    const ShownValue& value() const { return m_value; }
    // Puts the value on the clipboard.
    void copyValue();
    // The text's page shown, of pageCount().
    int page() const { return m_page; }
    int pageCount() const { return int(m_value.pages.size()); }
    void showPage(int page);

    static constexpr qsizetype kPageChars = 65536;

signals:
    void ready();

private:
    void present(ShownValue value);

    std::shared_ptr<const db::ResultSet> m_result;
    int m_row = 0;
    int m_column = 0;
    ShownValue m_value;
    bool m_ready = false;
    QFutureWatcher<ShownValue> m_watcher;
    QLabel* m_info = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_waiting = nullptr;
    QLabel* m_null = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QWidget* m_pager = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    int m_page = 0;
    QTabWidget* m_binary = nullptr;
    QLabel* m_picture = nullptr;
    QListView* m_hex = nullptr;
    QPushButton* m_copy = nullptr;
};

} // namespace quarvel::results
