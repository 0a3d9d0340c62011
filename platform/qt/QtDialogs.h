#pragma once
// Message boxes and file dialogs as Qt shows them. When the program is asked to end (an exit
// signal, EndRequest.h) an open one closes within kEndWatchMs as if cancelled, and none opens.
#include <QProgressDialog>
#include <QString>
#include <memory>

#include "platform/Platform.h"

class QWidget;

namespace lumivex {

class QtDialogs : public Dialogs {
public:
    static constexpr int kEndWatchMs = 10;
    void setParent(QWidget* parent) { parent_ = parent; }
    Answer messageBox(const std::string& text, MessageKind kind, Buttons buttons) override;
    std::optional<std::string> openFile(const std::string& filter, int filterIndex) override;
    std::optional<std::string> saveFile(const std::string& filter, int filterIndex,
                                        const std::string& initialPath,
                                        const std::string& defaultExtension) override;
    bool progress(const std::string& text, long done, long total) override;
    std::optional<std::string> chooseText(const std::string& title, const std::string& prompt,
                                          const std::vector<std::string>& choices,
                                          const std::string& current) override;
    void endProgress() override;

    // A message box's text within maxLines lines (a line longer than kLineChars counts as the
    // lines it wraps into): a longer text shows its first lines and says how many more there
    // are, and the whole text goes to the box's details (a scrolled text behind "Show
    // Details..."), so that the box and its buttons stay on a small screen. Returns the text
    // shown and the details (empty when the text fits).
    static constexpr int kLineChars = 100;
    static std::pair<QString, QString> fitText(const QString& text, int maxLines);

    // "Name|*.ext|Name|*.ext" as Qt's "Name (*.ext);;Name (*.ext)", and the chosen entry.
    static std::pair<std::string, std::string> qtFilter(const std::string& filter, int filterIndex);

private:
    QWidget* parent_ = nullptr;
    std::unique_ptr<QProgressDialog> progress_;
};

}  // namespace lumivex
