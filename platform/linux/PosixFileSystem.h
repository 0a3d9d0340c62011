#pragma once
#include "platform/Platform.h"

namespace lumivex {

// The machine's file system. A save writes a temporary file ".NAME.lumivex-save.PID.XXXXXX"
// beside the target NAME (beside the file a symbolic link leads to, so the link stays a link),
// flushes it, gives it the old file's permissions, renames it over the target and flushes the
// folder, so that neither a failed save nor a power loss damages the old file. Temporaries
// that killed saves left behind are removed at the next save of their target and by
// removeStaleSaves.
class PosixFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool remove(const std::string& path) override;
    std::vector<std::string> list(const std::string& folder, const std::string& extension) override;
    std::vector<std::string> subfolders(const std::string& folder) override;
    std::string readFile(const std::string& path) override;
    void writeFileSafely(const std::string& path, const std::string& bytes) override;
    void removeStaleSaves(const std::string& folder) override;
    std::string currentDirectory() override;
};

}  // namespace lumivex
