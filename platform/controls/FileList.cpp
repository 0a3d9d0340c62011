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

int FileList::loadedIndex() const {
    if (loaded_.empty()) return -1;
    for (int i = 0; i < count(); ++i)
        if (joinPath(folder_, items_[static_cast<size_t>(i)]) == loaded_) return i;
    return -1;
}

}  // namespace lumivex
