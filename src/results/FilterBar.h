#pragma once

#include <QWidget>

class QLineEdit;

namespace quarvel::results {

// The field above the status bar that keeps only the rows holding a text (pnlFilter with
// edtFilter). Esc in it clears the filter and closes it; the result pane says what to filter.
//
// Threads: the user-interface thread.
class FilterBar : public QWidget
{
    Q_OBJECT
public:
    explicit FilterBar(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QString text() const;
    // Shows `text` without announcing it as typed.
    void setText(const QString& text);

signals:
    void textEdited(const QString& text);
    // Esc: the filter is to go.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
};

} // namespace quarvel::results
