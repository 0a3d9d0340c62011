#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/Control.h"

namespace lumivex {

// The file list of show files in the show folder, in name order, with its selection. The
// listing itself comes from the platform's file system through the lister.
class FileList : public Control {
public:
    using Lister = std::function<std::vector<std::string>(const std::string& folder)>;
    FileList(std::string name, std::string mask)
        : Control(std::move(name)), mask_(std::move(mask)) {}

    void setLister(Lister l) { lister_ = std::move(l); }
    const std::string& mask() const { return mask_; }
    const std::string& folder() const { return folder_; }
    // Points the list at a folder and re-reads it; the selection is cleared.
    void setFolder(std::string folder) {
        folder_ = std::move(folder);
        update();
    }
    // Re-reads the folder, keeping the selected index where it still exists.
    void update() {
        items_ = lister_ ? lister_(folder_) : std::vector<std::string>{};
        if (index_ >= count()) index_ = -1;
        changed.notify();
    }
    int count() const { return static_cast<int>(items_.size()); }
    const std::vector<std::string>& items() const { return items_; }
    std::string item(int i) const {
        return (i >= 0 && i < count()) ? items_[static_cast<size_t>(i)] : std::string{};
    }
    int itemIndex() const { return index_; }
    void setItemIndex(int i) {
        if (i < -1 || i >= count()) i = -1;
        if (i == index_) return;
        index_ = i;
        changed.notify();
    }
    // Full path of the selected file, or empty text when nothing is selected.
    std::string fileName() const;
    // The show now loaded, whatever loaded it (a click, Load, a live key, MIDI, OSC, DMX, the
    // Motlist), or empty text for one that is no file (new, imported, the test pattern). The
    // window marks its entry, so that the list follows the show that plays; the selection is
    // the list's own and keeps its rules (a direct show switch leaves it as it is).
    void markLoaded(std::string path) {
        if (path == loaded_) return;
        loaded_ = std::move(path);
        changed.notify();
    }
    // The entry of the show loaded, or -1 when it is none of the list's files.
    int loadedIndex() const;
    void click() {
        if (onClick) onClick();
    }

    std::function<void()> onClick;

    std::string scriptValue() const override { return std::to_string(index_); }
    std::optional<std::string> refuseScriptClick() const override { return std::nullopt; }

protected:
    void takeScriptClick() override { click(); }

private:
    std::string mask_;
    std::string folder_;
    std::vector<std::string> items_;
    int index_ = -1;
    std::string loaded_;
    Lister lister_;
};

std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace lumivex
