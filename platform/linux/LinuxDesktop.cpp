/*
 * Serves desktop requests by starting helper programs and by reading the kernel's mount table.
 * openDocument and monitorOff check a precondition first and then go through run, whose result
 * they return. drives only reads the text and leaves the filtering to parseMounts, which needs no
 * real system.
 */
#include "platform/linux/LinuxDesktop.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

extern char** environ;

namespace lumivex {

bool LinuxDesktop::run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers lead into args, which must stay unchanged until the program has been started.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // Blocks the caller until the program ends. One killed by a signal counts as failed, like a
    // non-zero exit status.
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool LinuxDesktop::openDocument(const std::string& path) {
    // A file that cannot be read is reported here, before a viewer starts.
    std::ifstream probe(path);
    if (!probe) return false;
    return run({"xdg-open", path});
}

bool LinuxDesktop::monitorOff() {
    if (!std::getenv("DISPLAY")) return false;
    return run({"xset", "dpms", "force", "standby"});
}

std::vector<std::string> LinuxDesktop::parseMounts(const std::string& text) {
    static const std::set<std::string> virtualFs{
        "proc",      "sysfs",      "devtmpfs", "devpts",     "tmpfs",    "cgroup",
        "cgroup2",   "securityfs", "pstore",   "debugfs",    "tracefs",  "mqueue",
        "hugetlbfs", "configfs",   "fusectl",  "bpf",        "autofs",   "binfmt_misc",
        "overlay",   "nsfs",       "ramfs",    "rpc_pipefs", "efivarfs", "squashfs"};
    std::vector<std::string> out{"/"};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string dev, mount, type;
        // "/dev/sda1 /home ext4 rw 0 0" yields mount "/home" and type "ext4"; lines with fewer
        // than three fields are skipped.
        if (!(f >> dev >> mount >> type)) continue;
        if (virtualFs.count(type) || mount == "/" || mount.rfind("/proc", 0) == 0 ||
            mount.rfind("/sys", 0) == 0 || mount.rfind("/dev", 0) == 0 ||
            mount.rfind("/run", 0) == 0)
            continue;
        // Mounts stacked on one folder are listed once, in the order of first appearance.
        if (std::find(out.begin(), out.end(), mount) == out.end()) out.push_back(mount);
    }
    return out;
}

std::vector<std::string> LinuxDesktop::drives() {
    std::ifstream in("/proc/mounts");
    std::stringstream text;
    text << in.rdbuf();
    return parseMounts(text.str());
}

}  // namespace lumivex
