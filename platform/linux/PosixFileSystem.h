#pragma once
#include "platform/Platform.h"

namespace lumivex {

// The machine's file system. Saves go through a temporary file in the target's folder that is
// flushed to disk and renamed over the target, so a failed save never damages the old file.
class PosixFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool remove(const std::string& path) override;
    std::vector<std::string> list(const std::string& folder, const std::string& extension) override;
    std::string readFile(const std::string& path) override;
    void writeFileSafely(const std::string& path, const std::string& bytes) override;
    std::string currentDirectory() override;
};

}  // namespace lumivex
