#pragma once
// The desktop for tests and simulation: records what was asked of it.
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace lumivex {

class SimDesktop : public Desktop {
public:
    bool openDocument(const std::string& path) override {
        opened.push_back(path);
        return canOpenDocuments;
    }
    bool monitorOff() override {
        ++monitorOffs;
        return hasPowerControl;
    }
    void setKeyPreview(bool on) override { keyPreview = on; }
    void focusPageControl() override { ++pageFocus; }
    std::vector<std::string> drives() override { return driveList; }

    std::vector<std::string> opened;
    bool canOpenDocuments = true;  // false: no viewer on this desktop
    int monitorOffs = 0;
    bool hasPowerControl = true;
    bool keyPreview = false;
    int pageFocus = 0;
    std::vector<std::string> driveList{"/", "/home", "/media/usb"};
};

}  // namespace lumivex
