/*
 * Shows the MIDI bindings in a dialog and gives learnable controls a right-click menu that starts
 * learning or opens that dialog. Both work on one MidiLearn, whose state refresh() copies into the
 * list and label. A row's number doubles as its binding's index, so the list must be refreshed
 * whenever the bindings change; MainWindow does this through onChanged.
 */
#include "frontend/MidiLearnWindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "frontend/Binding.h"
#include "live/MidiLearn.h"

namespace lumivex {

MidiBindingsWindow::MidiBindingsWindow(MidiLearn& learn, Guard guard, QWidget* parent)
    : QDialog(parent), learn_(learn), guard_(std::move(guard)) {
    setObjectName("midiBindings");
    setWindowTitle("MIDI bindings");
    auto* layout = new QVBoxLayout(this);
    learning_ = new QLabel(this);
    learning_->setObjectName("midiLearning");
    layout->addWidget(learning_);
    list_ = new QListWidget(this);
    list_->setObjectName("midiBindingList");
    layout->addWidget(list_, 1);
    remove_ = new QPushButton("Remove", this);
    remove_->setObjectName("midiRemove");
    layout->addWidget(remove_);
    auto* close = new QPushButton("Close", this);
    layout->addWidget(close);
    // Hiding keeps the dialog alive: the menus and onChanged hold plain pointers to it.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(remove_, &QPushButton::clicked, this, [this] {
        const int row = list_->currentRow();
        if (row >= 0) guard_([this, row] { learn_.remove(static_cast<std::size_t>(row)); });
    });
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { remove_->setEnabled(row >= 0); });
    resize(360, 300);
    refresh();
}

void MidiBindingsWindow::refresh() {
    // Read before clear(), which resets the current row to -1.
    const int row = list_->currentRow();
    list_->clear();
    for (const MidiBinding& b : learn_.bindings())
        list_->addItem(QString::fromStdString(b.describe()));
    // The selection keeps its position, cut to the new last row: with row 2 selected and two
    // bindings left, min(2, 1) selects row 1.
    if (row >= 0 && list_->count() > 0) list_->setCurrentRow(std::min(row, list_->count() - 1));
    remove_->setEnabled(list_->currentRow() >= 0);
    learning_->setText(
        learn_.learning()
            ? "Move a controller or press a pad for " + QString::fromStdString(*learn_.learning())
            : QString("Right-click a control and choose \"MIDI learn\" to bind it."));
}

void installMidiLearnMenus(QWidget* root, MidiLearn& learn, MidiBindingsWindow* bindings) {
    // Reaches only widgets that exist at the time of the call, so it must run after the controls
    // are built and bound.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->property(kControlProperty).toString();
        if (name.isEmpty() || !learn.learnable(name.toStdString())) continue;
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, w,
                         [w, name, &learn, bindings](const QPoint& at) {
                             QMenu menu(w);
                             QAction* learnIt = menu.addAction("MIDI learn");
                             QAction* list = menu.addAction("MIDI bindings...");
                             QAction* chosen = menu.exec(w->mapToGlobal(at));
                             // A dismissed menu returns null and matches neither action. Learning
                             // starts before the refresh, so the label can name the awaited
                             // control.
                             if (chosen == learnIt) learn.learn(name.toStdString());
                             if ((chosen == learnIt || chosen == list) && bindings) {
                                 bindings->refresh();
                                 bindings->show();
                                 bindings->raise();
                             }
                         });
    }
}

}  // namespace lumivex
