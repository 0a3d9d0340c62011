#pragma once
// The desktop on Linux: documents open with the desktop's default viewer (xdg-open), the
// display's power through DPMS (xset) where an X display offers it, and the mounted file
// systems from /proc/mounts. Programs are started directly with their arguments, never
// through a shell, so a path cannot change what runs.
#include "platform/Platform.h"

namespace lumivex {

class LinuxDesktop : public Desktop {
public:
    bool openDocument(const std::string& path) override;
    bool monitorOff() override;
    void setKeyPreview(bool) override {}
    void focusPageControl() override {}
    std::vector<std::string> drives() override;

    // Mount points of real file systems in a /proc/mounts text, "/" first.
    static std::vector<std::string> parseMounts(const std::string& text);
    // Runs a program with arguments and waits for it; true when it exited with status 0.
    static bool run(const std::vector<std::string>& argv);
};

}  // namespace lumivex
