#pragma once
// The current show: an ordered list of single-byte text lines. Lines 0-19 hold the header,
// line 20 is reserved and line 20 + n holds picture n. The document keeps exactly the lines it
// was given; reading or writing a line it does not hold is an index error.
#include <string>
#include <vector>

namespace lumivex {

class ShowDocument {
public:
    static constexpr int kHeaderLines = 20;
    static constexpr int kReservedLine = 20;
    static int pictureLine(int picture) { return 20 + picture; }

    int count() const { return static_cast<int>(lines_.size()); }
    bool holds(int i) const { return i >= 0 && i < count(); }
    const std::string& line(int i) const;   // throws IndexError
    void setLine(int i, std::string text);  // throws IndexError; the line must exist
    void insertLine(int i);                 // an empty line before line i (i may equal count)
    void deleteLine(int i);                 // throws IndexError
    void assign(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        ++revision_;
        testPattern_ = false;
    }
    void clearAndFill(int emptyLines) {
        lines_.assign(static_cast<size_t>(emptyLines), std::string{});
        ++revision_;
        testPattern_ = false;
    }

    // Every change counts a revision. The show is "kept" as it was loaded, begun or saved
    // (markKept()); changes after that are edits that a New, a Load or Exit would lose.
    long revision() const { return revision_; }
    void markKept() { keptRevision_ = revision_; }
    void markEdited() { keptRevision_ = revision_ - 1; }
    bool edited() const { return revision_ != keptRevision_; }
    const std::vector<std::string>& lines() const { return lines_; }
    // Where the show came from, for the window's title: the file it was loaded from or last
    // saved to, or what made it (an import, the test pattern); empty for a new show.
    const std::string& origin() const { return origin_; }
    void setOrigin(std::string origin) {
        origin_ = std::move(origin);
        testPattern_ = false;
    }
    // Whether the show is the scanner test pattern, from its opening until another show takes
    // its place or it is saved as a show of its own: the projectors are being aimed with it.
    bool testPattern() const { return testPattern_; }
    void markTestPattern() { testPattern_ = true; }

    // The picture line of picture n (line 20 + n).
    const std::string& picture(int n) const { return line(pictureLine(n)); }
    // True when picture n's line is empty or beyond the end of the document.
    bool pictureEmpty(int n) const {
        return !holds(pictureLine(n)) || line(pictureLine(n)).empty();
    }

private:
    std::vector<std::string> lines_;
    long revision_ = 0;
    long keptRevision_ = 0;
    std::string origin_;
    bool testPattern_ = false;
};

}  // namespace lumivex
