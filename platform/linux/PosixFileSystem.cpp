#include "platform/linux/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/Errors.h"

namespace lumivex {

namespace fs = std::filesystem;

namespace {
std::string systemText(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

bool endsWithNoCase(const std::string& s, const std::string& ext) {
    if (s.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        char a = s[s.size() - ext.size() + i], b = ext[i];
        if (std::tolower(static_cast<unsigned char>(a)) !=
            std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

// Save temporaries are named ".NAME.lumivex-save.PID.XXXXXX": the mark tells them from the
// user's own files, PID is the saving process and XXXXXX the random letters of mkostemp.
constexpr std::string_view kSaveMark = ".lumivex-save.";
// A save holds an exclusive lock on its temporary from creation to rename; the kernel drops it
// when the process ends, however it ends. A temporary is stale when nobody holds its lock and
// either the process named in it no longer runs or nothing has been written to it for ten
// minutes. The lock protects saves of instances whose pids we cannot see (another pid
// namespace, another machine on a shared folder); the pid protects a save in the moment
// between creating its file and locking it; the age covers a pid that a later process reuses.
constexpr time_t kStaleSeconds = 10 * 60;
// Target names are cut to this many bytes in their temporaries' names, so that a long name
// still leaves room for the mark within the system's 255-byte limit.
constexpr size_t kMaxStem = 200;
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

std::string joinPath(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The target's name as its temporaries carry it: at most kMaxStem bytes, not cut inside a
// UTF-8 character.
std::string temporaryStem(const std::string& name) {
    if (name.size() <= kMaxStem) return name;
    size_t cut = kMaxStem;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// The stem and pid of a save temporary's name; nothing for any other name.
std::optional<std::pair<std::string_view, pid_t>> parseTemporary(std::string_view name) {
    constexpr size_t kRandom = 6;
    if (name.size() < 1 + 1 + kSaveMark.size() + 1 + 1 + kRandom || name[0] != '.') return {};
    for (size_t i = name.size() - kRandom; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return {};
    size_t end = name.size() - kRandom - 1;  // the dot before the random letters
    if (name[end] != '.') return {};
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
    // A pid has no leading zero and fits in an int.
    if (begin == end || end - begin > 9 || name[begin] == '0') return {};
    const std::string_view digits = name.substr(begin, end - begin);
    if (begin < kSaveMark.size() + 2 ||
        name.substr(begin - kSaveMark.size(), kSaveMark.size()) != kSaveMark)
        return {};
    pid_t pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    return std::make_pair(name.substr(1, begin - kSaveMark.size() - 1), pid);
}

// Removes the stale save temporaries in dir: of every target, or only of the target whose
// temporaries carry stem. Only regular files are touched; errors leave a file where it is.
void removeTemporaries(const std::string& dir, const std::string* stem) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(d)) {
        const auto parsed = parseTemporary(entry->d_name);
        if (!parsed || (stem && parsed->first != *stem)) continue;
        // Opened without following a link and without waiting on a device or a pipe.
        const int fd =
            ::openat(dfd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // Only a lock held elsewhere tells; a file system that cannot lock says nothing.
        const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        const bool gone = ::kill(parsed->second, 0) != 0 && errno == ESRCH;
        if (ours && !inUse && (gone || now - st.st_mtime > kStaleSeconds)) {
            ::unlinkat(dfd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(d);
}

// The file that path names, with every symbolic link on the way to it followed (a link's
// relative target counts from the link's folder). A link whose target does not exist yet leads
// to that target, which the save creates.
std::string resolveLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        if (hops == kMaxLinks) throw SystemError(systemText("Cannot write", path, ELOOP));
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
            if (n < 0) throw SystemError(systemText("Cannot write", path, errno));
            if (static_cast<size_t>(n) < link.size()) {
                link.resize(static_cast<size_t>(n));
                break;
            }
            link.resize(link.size() * 2);
        }
        if (!link.empty() && link[0] == '/') {
            p = link;
        } else {
            const size_t slash = p.rfind('/');
            p = slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
        }
    }
}
}  // namespace

bool PosixFileSystem::exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> PosixFileSystem::list(const std::string& folder,
                                               const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().filename().string();
        if (endsWithNoCase(name, extension)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> PosixFileSystem::subfolders(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A link to a folder is a folder the operator can open; a hidden one is left out. A
        // broken link is no folder, and the listing goes on past it.
        std::error_code entry;
        if (name.empty() || name[0] == '.' || !it->is_directory(entry)) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string PosixFileSystem::readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw SystemError(systemText("Cannot open", path, errno));
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            throw SystemError(systemText("Cannot read", path, e));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

void PosixFileSystem::writeFileSafely(const std::string& path, const std::string& bytes) {
    // A link is saved through: the file it leads to gets the new content, the link stays.
    const std::string target = resolveLinks(path);
    const std::string name = fs::path(target).filename().string();
    if (name.empty() || name == "." || name == "..")
        throw SystemError(systemText("Cannot write", path, EISDIR));
    const std::string dir = folderOf(target);
    const std::string stem = temporaryStem(name);
    removeTemporaries(dir, &stem);

    std::string tmpl =
        joinPath(dir, "." + stem + std::string(kSaveMark) + std::to_string(::getpid()) + ".XXXXXX");
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw SystemError(systemText("Cannot create", path, errno));
    // Held until the file is renamed: tells another instance's clean-up that it is in use. A
    // file system without locks leaves the pid and the age to tell it.
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    auto fail = [&](const char* what, int e) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        throw SystemError(systemText(what, path, e));
    };
    // The file it replaces keeps its permissions and, where the system lets us, its owner and
    // group; a new file gets the usual 0666 less the umask.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid))
            (void)::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) fail("Cannot write", errno);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd, 0666 & ~mask) != 0) fail("Cannot write", errno);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Cannot write", errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) fail("Cannot write", errno);
    if (::rename(tmpl.c_str(), target.c_str()) != 0) fail("Cannot write", errno);
    // The content is on disk already (fsync), so closing can no longer lose it.
    ::close(fd);
    // The rename lives in the folder: until the folder is flushed a power loss can bring back
    // the old entry, or none at all on some file systems. A folder that cannot be opened for
    // reading, or a file system that does not flush folders, leaves it to the system.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        const int synced = ::fsync(dfd);
        const int e = errno;
        ::close(dfd);
        if (synced != 0 && e != EINVAL && e != EROFS)
            throw SystemError(systemText("Cannot write", path, e));
    }
}

void PosixFileSystem::removeStaleSaves(const std::string& folder) {
    removeTemporaries(folder.empty() ? "." : folder, nullptr);
}

std::string PosixFileSystem::currentDirectory() {
    std::error_code ec;
    auto p = fs::current_path(ec);
    return ec ? std::string(".") : p.string();
}

}  // namespace lumivex
