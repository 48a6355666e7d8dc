/*
 * Real Qt-dialog implementations of the Prompts interface, plus the filter converter they share.
 * message builds a QMessageBox and relabels its save-question buttons. openFileName and
 * saveFileName both run one file-dialog helper that differs only in its accept mode, and
 * lineNumber asks through QInputDialog. toQtFilter turns the program's pipe-separated filter into
 * Qt's ";;" form before any dialog sees it.
 */
#include "ui/Prompts.h"

#include "core/FileNames.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QInputDialog>

#include <utility>

namespace quarvel::ui {

// Parts are taken in pairs, description then patterns, and a trailing description without patterns
// is dropped; an empty filter gives an empty string. Semicolons become spaces because Qt lists
// patterns space-separated: "Text|*.txt;*.log" gives "Text (*.txt *.log)", and "Script
// files(*.sql)|*.sql" keeps its description unchanged.
QString toQtFilter(const QString& pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString shown = QStringLiteral("(%1)").arg(patterns);
        filters << (parts[i].endsWith(shown) ? parts[i]
                                             : QStringLiteral("%1 %2").arg(parts[i], shown));
    }
    return filters.join(QStringLiteral(";;"));
}

QMessageBox::StandardButton WidgetPrompts::message(QWidget* parent, QMessageBox::Icon icon,
                                                   const QString& caption, const QString& text,
                                                   QMessageBox::StandardButtons buttons)
{
    // The box lives on the stack and is modal through exec(). A button not in `buttons` has no
    // widget, so box.button() yields null and the loop skips it.
    QMessageBox box(icon, caption, text, buttons, parent);
    // The program's own words for the save question's buttons, whatever Qt's translation says.
    for (const auto& [button, label] :
         {std::pair{QMessageBox::Save, "保存"}, std::pair{QMessageBox::Discard, "不保存"},
          std::pair{QMessageBox::Cancel, "取消"}})
        if (QAbstractButton* shown = box.button(button))
            shown->setText(QString::fromUtf8(label));
    // For a box built from standard buttons, exec() returns the pressed button's StandardButton
    // value, which is what makes the cast hold.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

namespace {

QString runFileDialog(QWidget* parent, const FileDialogOptions& options,
                      QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent, options.title);
    dialog.setAcceptMode(mode);
    // Open accepts only an existing file, save any name. With overwritePrompt false,
    // DontConfirmOverwrite is set and the dialog does not ask before replacing a file.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(toQtFilter(options.filter));
    // The dialog adds the extension itself, so that it asks before overwriting the file of that
    // name; the rule below covers a dialog that leaves it to the program.
    QString suffix = options.defaultExtension;
    // setDefaultSuffix takes the suffix without its dot: ".sql" becomes "sql".
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    if (!options.folder.isEmpty())
        dialog.setDirectory(options.folder);
    // Cancel, or an accept with no selection, gives the empty string the interface promises.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return core::withDefaultExtension(dialog.selectedFiles().constFirst(),
                                      options.defaultExtension);
}

} // namespace

QString WidgetPrompts::openFileName(QWidget* parent, const FileDialogOptions& options)
{
    return runFileDialog(parent, options, QFileDialog::AcceptOpen);
}

QString WidgetPrompts::saveFileName(QWidget* parent, const FileDialogOptions& options)
{
    return runFileDialog(parent, options, QFileDialog::AcceptSave);
}

int WidgetPrompts::lineNumber(QWidget* parent, int current, int last)
{
    bool ok = false;
    // The bounds run from 1 to last with step 1, so a confirmed answer is never 0, and 0 can stand
    // for cancel.
    const int line = QInputDialog::getInt(parent, QStringLiteral("转到行"),
                                          QStringLiteral("行号（1 - %1）：").arg(last), current, 1,
                                          last, 1, &ok);
    return ok ? line : 0;
}

} // namespace quarvel::ui
