#include "platform/controls/FileList.h"

namespace lumivex {

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FileList::fileName() const {
    if (index_ < 0 || index_ >= count()) return {};
    return joinPath(folder_, items_[static_cast<size_t>(index_)]);
}

void FileList::highlight(const std::string& path) {
    int found = -1;
    for (int i = 0; i < count() && found < 0; ++i)
        if (!path.empty() && joinPath(folder_, items_[static_cast<size_t>(i)]) == path) found = i;
    setItemIndex(found);
}

}  // namespace lumivex
