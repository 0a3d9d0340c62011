#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/Control.h"
#include "platform/controls/FileList.h"

namespace lumivex {

// The folder list beside the file list: the show folder, shown as the folders from the root
// down to it followed by the folders inside it. Choosing a folder points the coupled file list
// at it (the list then shows that folder's show files) and runs the change handler. The folder
// shown before the last change is kept, so that the operator can go back to it.
class FolderList : public Control {
public:
    // Names (without folder) of the folders inside a folder, in name order.
    using Lister = std::function<std::vector<std::string>(const std::string& folder)>;
    explicit FolderList(std::string name) : Control(std::move(name)) {}

    void setLister(Lister l) { lister_ = std::move(l); }
    // The file list that shows the chosen folder's files.
    void coupleFileList(FileList& list) { fileList_ = &list; }

    const std::string& directory() const { return directory_; }
    // Chooses a folder: the coupled file list re-reads it, and the change handler runs when the
    // folder is another than before. A trailing "/" (but the root's) is dropped.
    void setDirectory(const std::string& path);
    // The folder shown before the last change (empty before the first change).
    const std::string& previous() const { return previous_; }
    // Start-up's choices are no place to go back to.
    void forgetPrevious() {
        previous_.clear();
        changed.notify();
    }
    // Back to the previous folder; going back twice returns to where it started.
    void back() {
        if (!previous_.empty()) setDirectory(previous_);
    }

    // The full paths of the folders inside a folder.
    std::vector<std::string> subfolders(const std::string& folder) const;
    // What the list shows: each folder from the root down to the chosen one, then the folders
    // inside it (full paths).
    std::vector<std::string> entries() const;
    // The place of the chosen folder among the entries.
    int itemIndex() const;

    std::function<void()> onChange;

    // "print dlb1" gives the folder; "set dlb1 N" chooses entry N of the list.
    std::string scriptValue() const override { return directory_; }
    std::optional<std::string> refuseScriptValue(long long value) const override {
        if (value >= 0) return std::nullopt;
        return name() + " takes the number of an entry of its list, from 0";
    }

protected:
    void takeScriptValue(int value) override {
        const auto all = entries();
        if (value >= 0 && value < static_cast<int>(all.size()))
            setDirectory(all[static_cast<size_t>(value)]);
    }

private:
    std::string directory_;
    std::string previous_;
    Lister lister_;
    FileList* fileList_ = nullptr;
};

}  // namespace lumivex
