#pragma once
// The projection zones of every converter, kept in the program's second settings file
// 3.1-zones.dat in the start directory (the settings file itself keeps its fixed lines).
//
// The file is readable text, one block per converter. A block begins with the line
// "converter=KEY" (KEY as the program names the converter: parallel, usb,
// etherdream:HOST:PORT, idn:HOST:PORT) and holds key=value lines:
//
//   converter=usb
//   sizeX=100               percent, 0..400
//   sizeY=100
//   offsetX=0               grid units, -255..255
//   offsetY=0
//   rotation=0              degrees, -360..360 (hundredths kept)
//   flipHorizontal=0        0 or 1 (also no/yes, off/on, false/true)
//   flipVertical=0
//   cornerTopLeft=0,0       where the output square's corner (0,0) goes, 0..255 each
//   cornerTopRight=255,0
//   cornerBottomRight=255,255
//   cornerBottomLeft=0,255
//   mask=10,200 60,200 60,255 10,255     one polygon a line: at least three points x,y
//
// Blank lines and lines beginning with # are skipped. A value out of range is clamped and told.
// A damaged or unknown line is skipped and told, and it damages its block: the zone as read may
// be less masked than the operator meant (a misspelt mask is a mask lost), so the converter of a
// damaged block is kept dark until the zone is mended. A damaged line that belongs to no block,
// or a file that cannot be read, damages every converter's zone. Nothing in the file stops the
// rest from being read. A converter without a block has the identity zone.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output/ProjectionZone.h"
#include "platform/Platform.h"

namespace lumivex {

// The file's name and where it lies.
inline constexpr const char* kZonesFileName = "3.1-zones.dat";
std::string zonesPath(const std::string& startDirectory);

struct ZoneFile {
    std::map<std::string, ZoneSettings> zones;  // by converter key
    // What was skipped or clamped, one sentence each, naming the file's line.
    std::vector<std::string> problems;
    // The converters whose block is damaged, each with its first damage (where and why).
    std::map<std::string, std::string> damaged;
    // Damage that may concern any converter (a line in no block, an unreadable file), or empty.
    std::string damagedEverywhere;

    // The zone of a converter: its block's, else the identity zone.
    ZoneSettings zoneFor(const std::string& key) const;
};

// Reads the text of a zones file.
ZoneFile parseZones(const std::string& text);
// Reads the zones file of the start directory. Never throws: a missing file has no zones, one
// that cannot be read is one problem.
ZoneFile readZones(FileSystem& files, const std::string& startDirectory);

// A block's lines for one converter, every field written.
std::string zoneBlockText(const std::string& key, const ZoneSettings& zone);
// The file's text with the block of key replaced by zone (appended when the file has none);
// every other line, the other converters' blocks with them, is kept as it was.
std::string replaceZoneBlock(const std::string& text, const std::string& key,
                             const ZoneSettings& zone);
// Writes the zone of one converter into the start directory's zones file, keeping the blocks of
// the others. Throws SystemError when the file exists but cannot be read (it is then left as it
// is) or cannot be written.
void writeZone(FileSystem& files, const std::string& startDirectory, const std::string& key,
               const ZoneSettings& zone);

// The fields as the file and the script console's "zone FIELD VALUE" name them.
const std::vector<std::string>& zoneFieldNames();
bool isZoneField(const std::string& field);
// Sets one field of zone from its text. Returns an empty text when it was taken as it is;
// otherwise a sentence: the value was clamped (clamped is then true and the field is set), or it
// is not a value of the field (the zone is unchanged). The field "mask" adds a polygon; its
// value "none" removes every mask.
std::string setZoneField(ZoneSettings& zone, const std::string& field, const std::string& value,
                         bool& clamped);

// The problems as one message's lines: at most `shown` of them, then how many more there are.
std::string problemLines(const std::vector<std::string>& problems, std::size_t shown = 5);

// A polygon as "x,y x,y x,y ...": at least three points, each 0..255. With clampNote a
// coordinate out of range is clamped and told there; without, it is an error. On an error
// returns nullopt and sets error to a sentence.
std::optional<ZoneSettings::Polygon> parsePolygon(const std::string& text, std::string& error,
                                                  std::string* clampNote = nullptr);
std::string polygonText(const ZoneSettings::Polygon& polygon);

}  // namespace lumivex
