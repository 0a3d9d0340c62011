#pragma once
// A file system held in memory, for tests that must not touch the disk.
#include <algorithm>
#include <map>
#include <set>

#include "platform/Errors.h"
#include "platform/Platform.h"

namespace lumivex {

class MemoryFileSystem : public FileSystem {
public:
    bool exists(const std::string& p) override { return files.count(p) > 0; }
    bool isDirectory(const std::string& p) override { return folders.count(p) > 0; }
    bool remove(const std::string& p) override { return files.erase(p) > 0; }
    std::vector<std::string> list(const std::string& folder, const std::string& ext) override {
        std::vector<std::string> out;
        const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        for (const auto& [path, _] : files) {
            if (path.rfind(prefix, 0) != 0) continue;
            std::string name = path.substr(prefix.size());
            if (name.find('/') != std::string::npos || name.size() < ext.size()) continue;
            if (name.compare(name.size() - ext.size(), ext.size(), ext) == 0) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> subfolders(const std::string& folder) override {
        std::vector<std::string> out;
        const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        for (const auto& path : folders) {
            if (path.size() <= prefix.size() || path.rfind(prefix, 0) != 0) continue;
            const std::string name = path.substr(prefix.size());
            if (name.find('/') == std::string::npos && name[0] != '.') out.push_back(name);
        }
        return out;  // the set keeps them in name order
    }
    std::string readFile(const std::string& p) override {
        auto it = files.find(p);
        if (it == files.end())
            throw SystemError("Cannot open \"" + p + "\": No such file or directory");
        return it->second;
    }
    void writeFileSafely(const std::string& p, const std::string& bytes) override {
        if (readOnly.count(p)) throw SystemError("Cannot write \"" + p + "\": Permission denied");
        files[p] = bytes;
    }
    std::string currentDirectory() override { return cwd; }

    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::set<std::string> readOnly;
    std::string cwd = "/work";
};

}  // namespace lumivex
