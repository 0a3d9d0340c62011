#include "platform/qt/QtDialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "platform/EndRequest.h"

namespace lumivex {

namespace {

// Runs a dialog modally, closed as if cancelled when the program is asked to end while it is
// open (an exit signal): the toolkit's timers run inside the dialog's own loop, the program's
// event loop does not.
int execUntilEnd(QDialog& dialog) {
    if (endRequested()) return QDialog::Rejected;
    QTimer watch;
    watch.setInterval(QtDialogs::kEndWatchMs);
    QObject::connect(&watch, &QTimer::timeout, &dialog, [&dialog] {
        if (endRequested()) dialog.reject();
    });
    watch.start();
    return dialog.exec();
}

}  // namespace

std::pair<std::string, std::string> QtDialogs::qtFilter(const std::string& filter,
                                                        int filterIndex) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= filter.size(); ++i)
        if (i == filter.size() || filter[i] == '|') {
            parts.push_back(filter.substr(start, i - start));
            start = i + 1;
        }
    std::string all, chosen;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string entry = parts[i] + " (" + parts[i + 1] + ")";
        if (!all.empty()) all += ";;";
        all += entry;
        if (static_cast<int>(i / 2) + 1 == filterIndex) chosen = entry;
    }
    return {all, chosen};
}

std::pair<QString, QString> QtDialogs::fitText(const QString& text, int maxLines) {
    const QStringList lines = QString(text).replace("\r\n", "\n").split('\n');
    QStringList shown;
    int used = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const int wrapped =
            std::max<int>(1, static_cast<int>((lines[i].size() + kLineChars - 1) / kLineChars));
        // The last line left is kept for the note of what follows.
        if (used + wrapped > maxLines - (i + 1 < lines.size() ? 1 : 0)) {
            if (i == 0) shown << lines[i].left(kLineChars * std::max(1, maxLines - 1)) + "...";
            const int more = static_cast<int>(lines.size()) - static_cast<int>(shown.size());
            shown << (more == 0 ? QString("(the whole text: Show Details...)")
                                : QString("(%1 more line%2: Show Details...)")
                                      .arg(more)
                                      .arg(more == 1 ? "" : "s"));
            return {shown.join('\n'), text};
        }
        shown << lines[i];
        used += wrapped;
    }
    return {text, QString()};
}

Answer QtDialogs::messageBox(const std::string& text, MessageKind kind, Buttons buttons) {
    // Closed by the end of the program, a box answers what leaves everything as it is.
    const auto untouched = [buttons] {
        return buttons == Buttons::YesNo         ? Answer::No
               : buttons == Buttons::YesNoCancel ? Answer::Cancel
               : buttons == Buttons::RetryAbort  ? Answer::Abort
                                                 : Answer::Ok;
    };
    if (endRequested()) return untouched();
    QMessageBox box(parent_);
    // As many lines as the screen holds with the box's title, icon and buttons.
    const QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() : 600;
    const int maxLines = std::max(4, (room - 220) / std::max(1, box.fontMetrics().lineSpacing()));
    const auto [shown, details] = fitText(QString::fromLatin1(text.c_str()), maxLines);
    box.setText(shown);
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setWindowTitle("Lumivex");
    box.setIcon(kind == MessageKind::Error          ? QMessageBox::Critical
                : kind == MessageKind::Warning      ? QMessageBox::Warning
                : kind == MessageKind::Confirmation ? QMessageBox::Question
                                                    : QMessageBox::Information);
    if (buttons == Buttons::YesNo)
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    else if (buttons == Buttons::YesNoCancel)
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    else if (buttons == Buttons::RetryAbort)
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Abort);
    else
        box.setStandardButtons(QMessageBox::Ok);
    const int chosen = execUntilEnd(box);
    if (endRequested()) return untouched();
    switch (chosen) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Abort:
            return Answer::Abort;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return Answer::Ok;
    }
}

std::optional<std::string> QtDialogs::openFile(const std::string& filter, int filterIndex) {
    auto [all, chosen] = qtFilter(filter, filterIndex);
    QFileDialog dialog(parent_, "Open", QString(), QString::fromStdString(all));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!chosen.empty()) dialog.selectNameFilter(QString::fromStdString(chosen));
    if (execUntilEnd(dialog) != QDialog::Accepted || endRequested() ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

std::optional<std::string> QtDialogs::chooseText(const std::string& title,
                                                 const std::string& prompt,
                                                 const std::vector<std::string>& choices,
                                                 const std::string& current) {
    QStringList items;
    if (!current.empty()) items << QString::fromStdString(current);
    for (const auto& c : choices)
        if (c != current) items << QString::fromStdString(c);
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(true);
    if (!items.isEmpty()) dialog.setTextValue(items.first());
    if (execUntilEnd(dialog) != QDialog::Accepted || endRequested()) return std::nullopt;
    const QString text = dialog.textValue();
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text.trimmed().toStdString();
}

std::optional<std::string> QtDialogs::saveFile(const std::string& filter, int filterIndex,
                                               const std::string& initialPath,
                                               const std::string& defaultExtension) {
    auto [all, chosen] = qtFilter(filter, filterIndex);
    QString selected = QString::fromStdString(chosen);
    QFileDialog dialog(parent_, "Save", QString::fromStdString(initialPath),
                       QString::fromStdString(all));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the program asks itself
    dialog.setDefaultSuffix(QString::fromStdString(defaultExtension));
    if (!chosen.empty()) dialog.selectNameFilter(selected);
    if (!initialPath.empty()) dialog.selectFile(QString::fromStdString(initialPath));
    if (execUntilEnd(dialog) != QDialog::Accepted || endRequested() ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
}

bool QtDialogs::progress(const std::string& text, long done, long total) {
    if (endRequested()) return false;  // the program ends: the work is cancelled
    if (!progress_) {
        progress_ = std::make_unique<QProgressDialog>(QString::fromStdString(text), "Cancel", 0,
                                                      1000, parent_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(300);  // quick work shows no dialog at all
    }
    progress_->setLabelText(QString::fromStdString(text));
    // Steps are scaled to 0..1000, so that totals beyond an int's range still fit.
    const int value = total > 0 ? static_cast<int>(std::min<long>(1000, done * 1000 / total)) : 0;
    progress_->setValue(value);  // a modal progress dialog lets the window's events run here
    return !progress_->wasCanceled() && !endRequested();
}

void QtDialogs::endProgress() { progress_.reset(); }

}  // namespace lumivex
