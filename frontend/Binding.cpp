#include "frontend/Binding.h"

#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>
#include <memory>

#include "platform/controls/Button.h"
#include "platform/controls/CheckBox.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/FileList.h"
#include "platform/controls/FolderList.h"
#include "platform/controls/LineList.h"
#include "platform/controls/Panel.h"
#include "platform/controls/RadioButton.h"
#include "platform/controls/Slider.h"
#include "platform/controls/UpDown.h"

namespace lumivex {

namespace {
// Reads the bytes as Latin-1, one character per byte, so byte 0xFC shows as ü and the text keeps
// its length.
QString text(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<int>(s.size()));
}

void common(Control& c, QWidget* w) {
    w->setEnabled(c.enabled());
    if (!c.hint().empty()) w->setToolTip(text(c.hint()));
}

// A label that takes clicks (the panels).
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> click)
        : QObject(parent), click_(std::move(click)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Any mouse button counts. The second press of a double click arrives as
        // MouseButtonDblClick and does not call click_ again.
        if (e->type() == QEvent::MouseButtonPress) click_();
        // False lets the event go on to the label; the filter only watches.
        return false;
    }

private:
    std::function<void()> click_;
};
}  // namespace

std::function<void()> onWindowThread(QObject* w, std::function<void()> sync) {
    return [w, sync = std::move(sync)] {
        if (QThread::currentThread() == w->thread())
            sync();
        else
            QMetaObject::invokeMethod(w, sync, Qt::QueuedConnection);
    };
}

// The widget of a control carries the control's name (the MIDI learn menu finds it by it).
static void nameWidget(QWidget* w, const Control& c) {
    w->setProperty(kControlProperty, QString::fromStdString(c.name()));
}

void bindControl(Slider& s, QAbstractSlider* w, const Guard& g) {
    nameWidget(w, s);
    auto sync = [&s, w] {
        QSignalBlocker b(w);
        w->setRange(s.min(), s.max());
        w->setValue(s.position());
        w->setEnabled(s.enabled());
    };
    sync();
    common(s, w);
    s.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QAbstractSlider::valueChanged, w,
                     [&s, g](int v) { g([&s, v] { s.setPosition(v); }); });
}

void bindControl(CheckBox& c, QCheckBox* w, const Guard& g) {
    nameWidget(w, c);
    auto sync = [&c, w] {
        QSignalBlocker b(w);
        w->setChecked(c.checked());
        w->setText(text(c.caption()));
        w->setEnabled(c.enabled());
    };
    sync();
    common(c, w);
    c.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QCheckBox::clicked, w, [&c, g, w](bool on) {
        g([&c, on] { c.setChecked(on); });
        QSignalBlocker b(w);
        w->setChecked(c.checked());
    });
}

void bindControl(RadioButton& r, QRadioButton* w, const Guard& g) {
    nameWidget(w, r);
    w->setAutoExclusive(false);  // the model's group decides
    auto sync = [&r, w] {
        QSignalBlocker b(w);
        w->setChecked(r.checked());
        w->setText(text(r.caption()));
        w->setEnabled(r.enabled());
    };
    sync();
    common(r, w);
    r.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QRadioButton::clicked, w, [&r, g, w](bool) {
        g([&r] { r.click(); });
        QSignalBlocker b(w);
        w->setChecked(r.checked());
    });
}

void bindControl(Button& btn, QPushButton* w, const Guard& g) {
    nameWidget(w, btn);
    auto sync = [&btn, w] {
        w->setText(text(btn.caption()));
        w->setEnabled(btn.enabled());
    };
    sync();
    common(btn, w);
    btn.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QPushButton::clicked, w, [&btn, g] { g([&btn] { btn.click(); }); });
}

void bindControl(Button& item, QAction* a, const Guard& g) {
    auto sync = [&item, a] {
        a->setText(text(item.caption()));
        a->setEnabled(item.enabled());
        a->setCheckable(item.checked() || a->isCheckable());
        a->setChecked(item.checked());
    };
    sync();
    item.changed.add(onWindowThread(a, sync));
    QObject::connect(a, &QAction::triggered, a, [&item, g] { g([&item] { item.click(); }); });
}

void bindControl(Panel& p, QLabel* w, const Guard& g) {
    auto sync = [&p, w] {
        w->setText(text(p.caption()));
        w->setEnabled(p.enabled());
        const Rgb c = p.colour();
        w->setStyleSheet(QString("background-color: rgb(%1,%2,%3); border: 1px solid #888;")
                             .arg(c.r)
                             .arg(c.g)
                             .arg(c.b));
    };
    sync();
    common(p, w);
    p.changed.add(onWindowThread(w, sync));
    w->installEventFilter(new ClickFilter(w, [&p, g] { g([&p] { p.click(); }); }));
}

void bindControl(UpDown& u, QSpinBox* w, const Guard& g) {
    nameWidget(w, u);
    auto sync = [&u, w] {
        QSignalBlocker b(w);
        w->setRange(u.min(), u.max());
        w->setValue(u.position());
    };
    sync();
    common(u, w);
    u.changed.add(onWindowThread(w, sync));
    QObject::connect(w, qOverload<int>(&QSpinBox::valueChanged), w,
                     [&u, g](int v) { g([&u, v] { u.setPosition(v); }); });
}

void bindControl(ComboBox& c, QComboBox* w, const Guard& g) {
    auto sync = [&c, w] {
        QSignalBlocker b(w);
        w->clear();
        for (const auto& i : c.items()) w->addItem(QString::fromStdString(i));
        w->setCurrentIndex(c.itemIndex());
    };
    sync();
    common(c, w);
    c.changed.add(onWindowThread(w, sync));
    QObject::connect(w, qOverload<int>(&QComboBox::activated), w,
                     [&c, g](int i) { g([&c, i] { c.setItemIndex(i); }); });
}

void bindControl(PageControl& p, QTabWidget* w, const Guard& g) {
    auto sync = [&p, w] {
        QSignalBlocker b(w);
        w->setCurrentIndex(p.activePage());
    };
    sync();
    p.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QTabWidget::currentChanged, w,
                     [&p, g](int i) { g([&p, i] { p.operatorSelect(i); }); });
}

void bindControl(FileList& f, QListWidget* w, const Guard& g) {
    auto sync = [&f, w] {
        QSignalBlocker b(w);
        w->clear();
        for (const auto& i : f.items()) w->addItem(QString::fromStdString(i));
        // The show loaded is marked (bold, with a play sign), the selection highlighted: after a
        // show change from outside the list (a live key, MIDI, OSC, DMX) they differ.
        if (QListWidgetItem* loaded = w->item(f.loadedIndex())) {
            QFont bold = loaded->font();
            bold.setBold(true);
            loaded->setFont(bold);
            loaded->setIcon(w->style()->standardIcon(QStyle::SP_MediaPlay));
            loaded->setToolTip(QStringLiteral("The show loaded"));
        }
        w->setCurrentRow(f.itemIndex());
        w->setEnabled(f.enabled());
    };
    sync();
    f.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QListWidget::itemClicked, w, [&f, g, w](QListWidgetItem* item) {
        const int row = w->row(item);
        g([&f, row] {
            f.setItemIndex(row);
            f.click();
        });
    });
}

namespace {
// An item of the folder tree holds its folder's path as the file system spells it (bytes), and
// whether the folders inside it have been read.
constexpr int kFolderPath = Qt::UserRole;
constexpr int kFolderRead = Qt::UserRole + 1;

std::string folderPath(const QTreeWidgetItem* item) {
    return item->data(0, kFolderPath).toByteArray().toStdString();
}

QTreeWidgetItem* folderItem(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/media/shows" is labelled "shows". The root keeps its whole path, as the part after its
    // slash would be empty.
    const std::string label =
        path == "/" || slash == std::string::npos ? path : path.substr(slash + 1);
    auto* item =
        new QTreeWidgetItem(QStringList(QFile::decodeName(QByteArray::fromStdString(label))));
    item->setData(0, kFolderPath, QByteArray::fromStdString(path));
    item->setData(0, kFolderRead, false);
    item->setToolTip(0, QFile::decodeName(QByteArray::fromStdString(path)));
    // The arrow shows before anything has been read; without it the operator could not open the
    // folder, and opening it is what triggers the reading.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

// Reads the folders inside an item (again when asked to, which drops what was below them).
void readFolders(const FolderList& d, QTreeWidgetItem* item, bool again) {
    if (item->data(0, kFolderRead).toBool() && !again) return;
    // Deletes the whole subtree, so no pointer to an item below this one may be used after a fresh
    // read.
    qDeleteAll(item->takeChildren());
    for (const std::string& sub : d.subfolders(folderPath(item))) item->addChild(folderItem(sub));
    item->setData(0, kFolderRead, true);
    // Now that the contents are known, a folder without subfolders loses its arrow.
    item->setChildIndicatorPolicy(item->childCount() ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
}
}  // namespace

void bindControl(FolderList& d, QTreeWidget* w, const Guard& g) {
    w->setColumnCount(1);
    w->setHeaderHidden(true);
    auto sync = [&d, w] {
        QSignalBlocker b(w);
        w->setEnabled(d.enabled());
        const auto entries = d.entries();
        const int chosen = d.itemIndex();
        if (entries.empty() || chosen < 0) {
            w->clear();
            return;
        }
        // The folders from the root down to the chosen one, each opened; the chosen one's
        // folders are read afresh, so that a folder made meanwhile shows.
        QTreeWidgetItem* item = w->topLevelItemCount() ? w->topLevelItem(0) : nullptr;
        if (!item || folderPath(item) != entries[0]) {
            w->clear();
            item = folderItem(entries[0]);
            w->addTopLevelItem(item);
        }
        for (int i = 1; i <= chosen; ++i) {
            readFolders(d, item, false);
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < item->childCount() && !next; ++c)
                if (folderPath(item->child(c)) == entries[static_cast<size_t>(i)])
                    next = item->child(c);
            if (!next) {  // a hidden folder, or one the listing could not see
                next = folderItem(entries[static_cast<size_t>(i)]);
                item->addChild(next);
            }
            item->setExpanded(true);
            item = next;
        }
        readFolders(d, item, true);
        item->setExpanded(true);
        w->setCurrentItem(item);
        w->scrollToItem(item);
    };
    sync();
    d.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QTreeWidget::itemExpanded, w,
                     [&d](QTreeWidgetItem* item) { readFolders(d, item, false); });
    // The operator's choice, by mouse or keys.
    QObject::connect(w, &QTreeWidget::currentItemChanged, w,
                     [&d, g](QTreeWidgetItem* item, QTreeWidgetItem*) {
                         if (!item) return;
                         const std::string path = folderPath(item);
                         g([&d, path] { d.setDirectory(path); });
                     });
}

void bindControl(LineList& l, QPlainTextEdit* w) {
    // The operator edits the list by hand (the Motlist): every edit goes to the model at once,
    // line for line; the model's own changes replace the text without echoing back.
    auto editing = std::make_shared<bool>(false);
    auto sync = [&l, w, editing] {
        if (*editing) return;
        QSignalBlocker b(w);
        QString all;
        for (size_t i = 0; i < l.lines().size(); ++i) {
            if (i) all += '\n';
            all += text(l.lines()[i]);
        }
        w->setPlainText(all);
    };
    sync();
    l.changed.add(onWindowThread(w, sync));
    QObject::connect(w, &QPlainTextEdit::textChanged, w, [&l, w, editing] {
        std::vector<std::string> lines;
        for (const QString& line : w->toPlainText().split('\n'))
            lines.push_back(line.toLatin1().toStdString());
        *editing = true;
        l.assign(std::move(lines));
        *editing = false;
    });
}

}  // namespace lumivex
