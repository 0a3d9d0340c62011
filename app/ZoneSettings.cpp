#include "app/ZoneSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/SettingsText.h"
#include "platform/Errors.h"
#include "platform/Numbers.h"

namespace lumivex {

namespace {
using namespace settingstext;
constexpr const char* kBlockKey = "converter";
constexpr const char* kNewline = "\r\n";

// A decimal number with an optional fraction ("12", "-7.5", ".25"); no exponent, no inf or nan.
std::optional<double> decimalNumber(const std::string& s) {
    // The sign is taken off here because from_chars accepts no leading plus. An empty text gives
    // an empty body, fails the digit count below and so never reaches the look at s[0] at the end.
    std::size_t i = s.empty() || (s[0] != '-' && s[0] != '+') ? 0 : 1;
    const std::string body = s.substr(i);
    int digits = 0, points = 0;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else
            return std::nullopt;
    }
    // A lone sign or a lone point has no digit, and "1.2.3" has two points; all of these are
    // refused.
    if (digits == 0 || points > 1) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        v = 1e300;  // far beyond every range: clamped
    else if (r.ec != std::errc() || r.ptr != body.data() + body.size())
        return std::nullopt;
    return s[0] == '-' ? -v : v;
}

std::string decimalText(double v) {
    // Negative zero compares equal to zero as well, so it is written without a sign.
    if (v == 0) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    // Two decimals are always printed, so stripping zeros stops at the point at the latest: 12.50
    // becomes 12.5, and 100.00 becomes "100." and then 100, with its own zeros kept.
    if (s.back() == '.') s.pop_back();
    return s;
}

// A point "x,y" of whole numbers; false when the text is not one.
bool point(const std::string& text, long long& x, long long& y) {
    // The first comma splits the text. In "1,2,3" the second part is "2,3", which is no whole
    // number, so the point is refused. x and y are written only when both parts are good.
    const auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    const auto a = wholeNumber(text.substr(0, comma));
    const auto b = wholeNumber(text.substr(comma + 1));
    if (!a || !b) return false;
    x = *a;
    y = *b;
    return true;
}

// The fields and their names, in the order a block writes them.
enum class Field {
    SizeX,
    SizeY,
    OffsetX,
    OffsetY,
    Rotation,
    FlipH,
    FlipV,
    CornerTL,
    CornerTR,
    CornerBR,
    CornerBL,
    Mask
};
struct FieldName {
    const char* name;
    Field field;
};
// One table serves the lookup, the list in the error message and zoneFieldNames. zoneBlockText
// spells the names out again, so a renamed or added field has to be changed there too, or written
// blocks will not match what is read.
constexpr FieldName kFields[] = {
    {"sizeX", Field::SizeX},
    {"sizeY", Field::SizeY},
    {"offsetX", Field::OffsetX},
    {"offsetY", Field::OffsetY},
    {"rotation", Field::Rotation},
    {"flipHorizontal", Field::FlipH},
    {"flipVertical", Field::FlipV},
    {"cornerTopLeft", Field::CornerTL},
    {"cornerTopRight", Field::CornerTR},
    {"cornerBottomRight", Field::CornerBR},
    {"cornerBottomLeft", Field::CornerBL},
    {"mask", Field::Mask},
};

std::optional<Field> fieldNamed(const std::string& name) {
    for (const auto& f : kFields)
        if (name == f.name) return f.field;
    return std::nullopt;
}

std::string fieldList() {
    std::string out;
    for (const auto& f : kFields) out += (out.empty() ? "" : ", ") + std::string(f.name);
    return out;
}

// A whole number of a field, clamped into lo..hi.
std::string setWhole(int& target, const std::string& name, const std::string& value, int lo, int hi,
                     bool& clamped) {
    // The target is touched only after the text has parsed, so a refused value leaves the zone as
    // it was.
    const auto v = wholeNumber(value);
    if (!v) return name + ": " + quoted(value) + " is not a whole number";
    // Clamping comes before the cast, while the value is still a long long; a huge number would
    // not fit an int. With limits 0..400, "500" stores 400, sets clamped and returns a sentence;
    // "400" returns an empty text.
    target = static_cast<int>(std::clamp<long long>(*v, lo, hi));
    if (*v == target) return {};
    clamped = true;
    return name + " " + quotedName(value) + " lies outside " + range(lo, hi) + ": " +
           std::to_string(target) + " is used";
}

std::string setCorner(ZoneSettings::Point& target, const std::string& name,
                      const std::string& value, bool& clamped) {
    long long x = 0, y = 0;
    if (!point(value, x, y)) return name + ": " + quoted(value) + " is not a point x,y";
    const int lo = ZoneSettings::kMinCoord, hi = ZoneSettings::kMaxCoord;
    // Each coordinate is clamped on its own: with a grid of 0..255, "300,20" becomes 255,20. One
    // coordinate out of range is enough to have the whole point told.
    target = {static_cast<int>(std::clamp<long long>(x, lo, hi)),
              static_cast<int>(std::clamp<long long>(y, lo, hi))};
    if (x == target.first && y == target.second) return {};
    clamped = true;
    return name + " " + quotedName(value) + " lies outside " + range(lo, hi) + ": " +
           std::to_string(target.first) + "," + std::to_string(target.second) + " is used";
}

// The key of a block's first line "converter=KEY", or nullopt for any other line.
std::optional<std::string> blockKey(const std::string& line) {
    const std::string t = trim(line);
    const auto eq = t.find('=');
    // A line "converter=" yields an empty key, not nullopt. parseZones needs the difference: the
    // first opens a nameless block, the second is an ordinary line. Since only the first '='
    // splits, a key may itself contain one.
    if (eq == std::string::npos || trim(t.substr(0, eq)) != kBlockKey) return std::nullopt;
    return trim(t.substr(eq + 1));
}
}  // namespace

std::string zonesPath(const std::string& startDirectory) {
    return startDirectory + "/" + kZonesFileName;
}

ZoneSettings ZoneFile::zoneFor(const std::string& key) const {
    const auto it = zones.find(key);
    return it == zones.end() ? ZoneSettings{} : it->second;
}

const std::vector<std::string>& zoneFieldNames() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& f : kFields) out.push_back(f.name);
        return out;
    }();
    return names;
}

bool isZoneField(const std::string& field) { return fieldNamed(field).has_value(); }

std::string setZoneField(ZoneSettings& zone, const std::string& field, const std::string& rawValue,
                         bool& clamped) {
    // Cleared first, so that a non-empty result with clamped still false means a refusal.
    // parseZones relies on this to tell damage from a mere note.
    clamped = false;
    const auto f = fieldNamed(field);
    if (!f) return quoted(field) + " is not a field of a projection zone (" + fieldList() + ")";
    // The value is trimmed here but the field name is not; a caller has to pass the name without
    // blanks, as parseZones does.
    const std::string value = trim(rawValue);
    switch (*f) {
        case Field::SizeX:
            return setWhole(zone.sizeX, field, value, ZoneSettings::kMinSize,
                            ZoneSettings::kMaxSize, clamped);
        case Field::SizeY:
            return setWhole(zone.sizeY, field, value, ZoneSettings::kMinSize,
                            ZoneSettings::kMaxSize, clamped);
        case Field::OffsetX:
            return setWhole(zone.offsetX, field, value, ZoneSettings::kMinOffset,
                            ZoneSettings::kMaxOffset, clamped);
        case Field::OffsetY:
            return setWhole(zone.offsetY, field, value, ZoneSettings::kMinOffset,
                            ZoneSettings::kMaxOffset, clamped);
        case Field::Rotation: {
            const auto v = decimalNumber(value);
            if (!v) return field + ": " + quoted(value) + " is not a number of degrees";
            const double held =
                std::clamp(*v, ZoneSettings::kMinRotation, ZoneSettings::kMaxRotation);
            // Kept to hundredths: 45.678 gives 4567.8, rounds to 4568 and is stored as 45.68.
            zone.rotation = static_cast<double>(roundHalfEven(held * 100)) / 100;
            // The comparison uses the clamped value before rounding, so lost decimals are not
            // told. "400" is held at 360 and is.
            if (held == *v) return {};
            clamped = true;
            return field + " " + quotedName(value) +
                   " lies outside -360..360: " + decimalText(zone.rotation) + " is used";
        }
        case Field::FlipH:
        case Field::FlipV: {
            const auto v = flag(value);
            if (!v) return field + ": " + quoted(value) + " is not 0 or 1";
            (*f == Field::FlipH ? zone.flipHorizontal : zone.flipVertical) = *v;
            return {};
        }
        case Field::CornerTL:
            return setCorner(zone.corners[ZoneSettings::TopLeft], field, value, clamped);
        case Field::CornerTR:
            return setCorner(zone.corners[ZoneSettings::TopRight], field, value, clamped);
        case Field::CornerBR:
            return setCorner(zone.corners[ZoneSettings::BottomRight], field, value, clamped);
        case Field::CornerBL:
            return setCorner(zone.corners[ZoneSettings::BottomLeft], field, value, clamped);
        case Field::Mask: {
            if (value == "none") {
                zone.masks.clear();
                return {};
            }
            // The count is checked before parsing. A mask over the limit is refused with clamped
            // false, so in a file it damages the block instead of vanishing as a note.
            if (zone.masks.size() >= ZoneSettings::kMaxMasks)
                return "a zone has at most " + std::to_string(ZoneSettings::kMaxMasks) + " masks";
            std::string error, note;
            auto polygon = parsePolygon(value, error, &note);
            if (!polygon) return "mask: " + error;
            // The limit on points holds for all masks together, so the new polygon is counted with
            // those already in the zone. It is added only after this check, which leaves the zone
            // unchanged on a refusal.
            std::size_t points = polygon->size();
            for (const auto& m : zone.masks) points += m.size();
            if (points > ZoneSettings::kMaxMaskPoints)
                return "the masks of a zone have at most " +
                       std::to_string(ZoneSettings::kMaxMaskPoints) + " points together";
            zone.masks.push_back(std::move(*polygon));
            if (note.empty()) return {};
            // The polygon is already in the zone at this point; the note only tells that a point
            // was moved to the edge.
            clamped = true;
            return "mask: " + note;
        }
    }
    return {};
}

std::optional<ZoneSettings::Polygon> parsePolygon(const std::string& text, std::string& error,
                                                  std::string* clampNote) {
    ZoneSettings::Polygon out;
    const int lo = ZoneSettings::kMinCoord, hi = ZoneSettings::kMaxCoord;
    std::size_t i = 0;
    while (true) {
        i = text.find_first_not_of(" \t\r", i);
        if (i == std::string::npos) break;
        // The last word has no blank behind it; the search then gives npos, which min turns into
        // the end of the text.
        const auto end = std::min(text.find_first_of(" \t\r", i), text.size());
        const std::string word = text.substr(i, end - i);
        i = end;
        long long x = 0, y = 0;
        if (!point(word, x, y)) {
            error = quoted(word) + " is not a point x,y (a polygon is x,y x,y x,y ...)";
            return std::nullopt;
        }
        if (x < lo || x > hi || y < lo || y > hi) {
            // The note pointer chooses the mode: without it the first point off the grid is an
            // error, with it the point is moved to the edge and reading goes on.
            if (!clampNote) {
                error = "the point " + quoted(word) + " lies outside the grid " + range(lo, hi);
                return std::nullopt;
            }
            // Only the first such point is described. Later ones are clamped too, without adding
            // to the note.
            if (clampNote->empty())
                *clampNote = "the point " + quoted(word) + " lies outside the grid " +
                             range(lo, hi) + " and is held on its edge";
            x = std::clamp<long long>(x, lo, hi);
            y = std::clamp<long long>(y, lo, hi);
        }
        // Tested before the point is added, so exactly kMaxMaskPoints points are still accepted.
        if (out.size() >= ZoneSettings::kMaxMaskPoints) {
            error =
                "a mask has at most " + std::to_string(ZoneSettings::kMaxMaskPoints) + " points";
            return std::nullopt;
        }
        out.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    // An empty text ends the loop at once and is refused here with a count of 0. Points are
    // counted, not compared, so a repeated point counts again.
    if (out.size() < 3) {
        error = "a mask needs at least three points x,y; " + quoted(trim(text)) + " has " +
                std::to_string(out.size());
        return std::nullopt;
    }
    return out;
}

std::string polygonText(const ZoneSettings::Polygon& polygon) {
    std::string out;
    // Single blanks between the points match what parsePolygon splits at, so a valid polygon reads
    // back the same.
    for (const auto& [x, y] : polygon)
        out += (out.empty() ? "" : " ") + std::to_string(x) + "," + std::to_string(y);
    return out;
}

ZoneFile parseZones(const std::string& text) {
    ZoneFile file;
    ZoneSettings* zone = nullptr;
    std::string key;             // the block being read
    bool namelessBlock = false;  // a block whose converter= names nothing: skipped whole
    int lineNo = 0;
    // A skipped line damages its block, or every zone when it lies in no block.
    auto damage = [&file, &key](const std::string& problem, bool everywhere) {
        file.problems.push_back(problem);
        if (everywhere) {
            if (file.damagedEverywhere.empty()) file.damagedEverywhere = problem;
        } else {
            file.damaged.emplace(key, problem);  // the first damage of the block is kept
        }
    };
    const std::vector<std::string> all = lines(text);
    // A file whose last line has no line end may have been cut short (a full disk, a copy
    // broken off) in the middle of that line.
    const bool cutShort = !text.empty() && text.back() != '\n';
    for (const std::string& raw : all) {
        ++lineNo;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = std::string(kZonesFileName) + " line " + std::to_string(lineNo);
        if (const auto blockName = blockKey(line)) {
            if (blockName->empty()) {
                damage(where + ": " + quoted(line) + " names no converter; its block is skipped",
                       true);
                zone = nullptr;
                namelessBlock = true;
                continue;
            }
            namelessBlock = false;
            key = *blockName;
            if (file.zones.count(key)) {
                // Neither block can be trusted to hold every mask the operator meant.
                damage(where + ": a second block for " + quoted(key) +
                           "; it is read in place of the first",
                       false);
            }
            zone = &(file.zones[key] = ZoneSettings{});
            continue;
        }
        if (namelessBlock) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            damage(where + ": " + quoted(line) + " is not a key=value line; it is skipped", !zone);
            continue;
        }
        if (!zone) {
            damage(where + ": " + quoted(line) +
                       " belongs to no converter (a block begins with converter=KEY); it is "
                       "skipped",
                   true);
            continue;
        }
        const std::string field = trim(line.substr(0, eq));
        const bool lastMask = cutShort && static_cast<std::size_t>(lineNo) == all.size() &&
                              field == "mask" && trim(line.substr(eq + 1)) != "none";
        const std::size_t masksBefore = zone->masks.size();
        bool clamped = false;
        const std::string problem = setZoneField(*zone, field, line.substr(eq + 1), clamped);
        if (lastMask && (problem.empty() || clamped)) {
            // A mask cut short reads as a smaller polygon: the beam would light where the
            // operator masked it.
            if (zone->masks.size() > masksBefore) zone->masks.pop_back();
            damage(where + ": " + quoted(line) +
                       " ends the file without its line end, so the mask may have been cut "
                       "short; it is skipped",
                   false);
            continue;
        }
        if (problem.empty()) continue;
        if (clamped)
            file.problems.push_back(where + ": " + problem);
        else
            damage(where + ": " + problem + "; it is skipped", false);
    }
    return file;
}

std::string problemLines(const std::vector<std::string>& problems, std::size_t shown) {
    std::string text;
    for (std::size_t i = 0; i < problems.size() && i < shown; ++i)
        text += (text.empty() ? "" : "\r\n") + problems[i];
    // With seven problems and the default of five, five lines appear and then "... and 2 more".
    if (problems.size() > shown)
        text += "\r\n... and " + std::to_string(problems.size() - shown) + " more";
    return text;
}

ZoneFile readZones(FileSystem& files, const std::string& startDirectory) {
    const std::string path = zonesPath(startDirectory);
    // No file is the normal state before a first save: no zones, no problems and no damage.
    if (!files.exists(path)) return {};
    try {
        return parseZones(files.readFile(path));
    } catch (const OperatorError& e) {
        ZoneFile file;
        file.problems.push_back(std::string("The projection zones could not be read: ") + e.what());
        // An unreadable file must not look like a missing one. Marked as damage for every
        // converter, the default zones that zoneFor then returns can be told from intended ones.
        file.damagedEverywhere = file.problems.back();
        return file;
    }
}

std::string zoneBlockText(const std::string& key, const ZoneSettings& z) {
    auto corner = [](const ZoneSettings::Point& p) {
        return std::to_string(p.first) + "," + std::to_string(p.second);
    };
    std::string out = std::string(kBlockKey) + "=" + key + kNewline;
    auto line = [&out](const char* name, const std::string& value) {
        out += std::string(name) + "=" + value + kNewline;
    };
    line("sizeX", std::to_string(z.sizeX));
    line("sizeY", std::to_string(z.sizeY));
    line("offsetX", std::to_string(z.offsetX));
    line("offsetY", std::to_string(z.offsetY));
    line("rotation", decimalText(z.rotation));
    line("flipHorizontal", z.flipHorizontal ? "1" : "0");
    line("flipVertical", z.flipVertical ? "1" : "0");
    line("cornerTopLeft", corner(z.corners[ZoneSettings::TopLeft]));
    line("cornerTopRight", corner(z.corners[ZoneSettings::TopRight]));
    line("cornerBottomRight", corner(z.corners[ZoneSettings::BottomRight]));
    line("cornerBottomLeft", corner(z.corners[ZoneSettings::BottomLeft]));
    // A zone without masks writes no mask line. None is needed, because reading a block starts
    // with an empty list.
    for (const auto& polygon : z.masks) line("mask", polygonText(polygon));
    return out;
}

std::string replaceZoneBlock(const std::string& text, const std::string& key,
                             const ZoneSettings& zone) {
    // A file whose last line has no line end may have been cut short in that line, which then
    // damages its block (see parseZones). Another converter's zone written into it must not
    // mend that line by ending it: the line stays the file's last, without its line end, and a
    // new block goes in before the block that holds it.
    const bool cutShort = !text.empty() && text.back() != '\n';
    std::string out;
    bool written = false, skipping = false;
    std::size_t lastBlockAt = std::string::npos;  // where the last block kept begins in out
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        start = end;
        if (const auto k = blockKey(line)) {
            skipping = *k == key;
            if (skipping && !written) {
                out += zoneBlockText(key, zone);
                written = true;
            }
            if (!skipping) lastBlockAt = out.size();
        }
        if (skipping) continue;
        out += line;
        if (line.back() != '\n' && !(cutShort && start == text.size())) out += kNewline;
    }
    const bool tailKept = !out.empty() && out.back() != '\n';
    if (!written && tailKept && lastBlockAt != std::string::npos) {
        out.insert(lastBlockAt, zoneBlockText(key, zone) + kNewline);
    } else if (!written) {
        if (out.empty())
            out = std::string("# Lumivex: the projection zone of each converter") + kNewline;
        // A tail outside every block damages every zone whether it ends or not.
        if (tailKept) out += kNewline;
        out += kNewline + zoneBlockText(key, zone);
    }
    return out;
}

void writeZone(FileSystem& files, const std::string& startDirectory, const std::string& key,
               const ZoneSettings& zone) {
    // Reading trims the key, so one with blanks around it would never be found again, and a line
    // feed would split the converter line in two.
    if (trim(key).empty() || key != trim(key) || key.find('\n') != std::string::npos)
        throw OperatorError("The projection zone needs the name of its converter, not " +
                            quoted(key));
    const std::string path = zonesPath(startDirectory);
    // The old text is read before anything is written; if the read throws, the file has not been
    // touched.
    const std::string text = files.exists(path) ? files.readFile(path) : std::string();
    files.writeFileSafely(path, replaceZoneBlock(text, key, zone));
}

}  // namespace lumivex
