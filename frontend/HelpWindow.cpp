/*
 * Builds a dialog around a QTextBrowser, fills it with HTML the caller has already read and routes
 * clicks on its links. showGuide stores the guide's path, which openInBrowser later hands to the
 * callback and followLink compares with a clicked file. Both handlers report a failure in the
 * notice label, and each new guide clears it.
 */
#include "frontend/HelpWindow.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace lumivex {

HelpWindow::HelpWindow(OpenExternal openExternal, QWidget* parent)
    : QDialog(parent), openExternal_(std::move(openExternal)) {
    setObjectName("helpWindow");
    setWindowTitle("Lumivex - Hilfe");
    auto* layout = new QVBoxLayout(this);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("guide");
    // Links are followed here: an anchor scrolls the guide, anything else goes to the desktop.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    layout->addWidget(browser_, 1);

    auto* row = new QHBoxLayout();
    openButton_ = new QPushButton("Open in browser", this);
    openButton_->setObjectName("openInBrowser");
    // Push buttons in a dialog are auto-default, so without this Enter could launch the external
    // viewer.
    openButton_->setAutoDefault(false);
    connect(openButton_, &QPushButton::clicked, this, &HelpWindow::openInBrowser);
    row->addWidget(openButton_);
    notice_ = new QLabel(this);
    notice_->setObjectName("helpNotice");
    notice_->setWordWrap(true);
    row->addWidget(notice_, 1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
    row->addWidget(close);
    layout->addLayout(row);
    resize(760, 520);
}

void HelpWindow::showGuide(const QString& path, const QString& html) {
    path_ = path;
    notice_->clear();
    // The trailing slash marks a directory: with /doc/ as base, pic.png resolves to /doc/pic.png;
    // without it, URL rules would drop doc and give /pic.png.
    browser_->document()->setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + "/"));
    browser_->setHtml(html);
    // Read after setHtml, because the title comes from the parsed HTML.
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QString("Lumivex - Hilfe") : title);
}

QString HelpWindow::notice() const { return notice_->text(); }

void HelpWindow::openInBrowser() {
    // An empty callback counts as a failure; calling it would throw.
    if (openExternal_ && openExternal_(path_)) {
        notice_->clear();
        return;
    }
    notice_->setText(QString("No browser or viewer on this desktop could open %1; the guide "
                             "stays here.")
                         .arg(path_));
}

void HelpWindow::followLink(const QUrl& url) {
    if (url.scheme().isEmpty() || url.isLocalFile()) {
        // Both paths are made absolute, so a relative path_ still matches. A link to the guide
        // without a fragment goes on to the desktop.
        const bool sameFile =
            url.path().isEmpty() ||
            QFileInfo(url.toLocalFile()).absoluteFilePath() == QFileInfo(path_).absoluteFilePath();
        if (sameFile && url.hasFragment()) {
            browser_->scrollToAnchor(url.fragment());
            return;
        }
    }
    // Another page or site: the desktop's browser, when there is one.
    if (!QDesktopServices::openUrl(url))
        notice_->setText(QString("Nothing on this desktop can open %1.").arg(url.toString()));
}

}  // namespace lumivex
