#include "platform/controls/FolderList.h"

namespace lumivex {

void FolderList::setDirectory(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == directory_) {
        // The same folder again: its files are read afresh, as a click on it shows them.
        if (fileList_) fileList_->update();
        return;
    }
    previous_ = directory_;
    directory_ = folder;
    if (fileList_) fileList_->setFolder(directory_);
    changed.notify();
    if (onChange) onChange();
}

std::vector<std::string> FolderList::subfolders(const std::string& folder) const {
    std::vector<std::string> out;
    if (!lister_ || folder.empty()) return out;
    for (const std::string& name : lister_(folder)) out.push_back(joinPath(folder, name));
    return out;
}

std::vector<std::string> FolderList::entries() const {
    std::vector<std::string> out;
    if (directory_.empty()) return out;
    // The folders from the root down: "/", "/a", "/a/b" for "/a/b".
    if (directory_[0] == '/') out.push_back("/");
    for (size_t at = directory_.find('/', 1); at != std::string::npos;
         at = directory_.find('/', at + 1))
        out.push_back(directory_.substr(0, at));
    if (directory_ != "/") out.push_back(directory_);
    for (std::string& sub : subfolders(directory_)) out.push_back(std::move(sub));
    return out;
}

int FolderList::itemIndex() const {
    const auto all = entries();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == directory_) return static_cast<int>(i);
    return -1;
}

}  // namespace lumivex
