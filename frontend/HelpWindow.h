#pragma once
// The operator's guide in a window of the program's own: Qt's text browser shows hilfe.html as
// it was read, so the guide needs no browser and no desktop viewer. "Open in browser" hands the
// file to the desktop as before, for those who prefer it; when nothing there can show it, the
// window says so beside the button.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace lumivex {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    // openExternal hands a file to the desktop's viewer; false when nothing could show it.
    using OpenExternal = std::function<bool(const QString& path)>;
    HelpWindow(OpenExternal openExternal, QWidget* parent = nullptr);

    // Shows the guide: html as read from path (the path names it and resolves its relative
    // links and pictures).
    void showGuide(const QString& path, const QString& html);
    QString path() const { return path_; }
    QTextBrowser* browser() const { return browser_; }
    QPushButton* openInBrowserButton() const { return openButton_; }
    // What the window says about the last "Open in browser" (empty when it worked).
    QString notice() const;

private:
    void openInBrowser();
    void followLink(const QUrl& url);

    OpenExternal openExternal_;
    QString path_;
    QTextBrowser* browser_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QLabel* notice_ = nullptr;
};

}  // namespace lumivex
