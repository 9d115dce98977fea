// PlacedGraphicsReader: reads the report of placed graphics that a layout
// plug-in supplies with a job. Its page items become page items of the
// document structure (placed graphics as BPlacedGraphic), the problems the
// report names for them are raised, and the placed-graphic and font facts
// whose checks the run enables are raised through the checks.
//
// The report comes from outside: every field may be missing or of another
// type (it then reads as empty, 0 or false), the file paths it names are only
// looked at when they are absolute paths of regular files, and an entry for a
// page the document does not have is skipped with a warning.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <string_view>
#include <vector>

class BPlacedGraphic;
class PlacedGraphicsChecks;
class umessage;

class PlacedGraphicsReader {
  public:
    // Fact groups: bits of the known facts and of an entry's "knowables".
    enum FactGroup : int32_t {
        kFactFormat = 1,
        kFactProfile = 2,
        kFactColourType = 4,
        kFactCompression = 8,
        kFactSpots = 16,
        kFactResolution = 32,
    };

    // Warning texts kept for the caller; further warnings are only counted.
    static constexpr size_t kMaxKeptWarnings = 100;

    PlacedGraphicsReader(PlacedGraphicsChecks& inChecks, const umessage& inReport);
    PlacedGraphicsReader(const PlacedGraphicsReader&) = delete;
    PlacedGraphicsReader& operator=(const PlacedGraphicsReader&) = delete;

    // The whole reading: known facts, page items, fonts, protocol version.
    void Read();

    // The fact groups whose checks the run enables (set by Read).
    int32_t KnownFacts() const { return mKnownFacts; }
    // Entries skipped or paths refused, in the order met (the first
    // kMaxKeptWarnings texts), and how many there were in all.
    const std::vector<ustring>& Warnings() const { return mWarnings; }
    uint64_t WarningCount() const { return mWarningCount; }

  private:
    bool CheckEnabled(std::string_view inKey) const;
    void FindKnownFacts();
    void ReadPageItems();
    void ReadPlacedFacts(BPlacedGraphic& ioItem);
    void ReadEpsFacts(BPlacedGraphic& ioItem);
    void ReadProfileFacts(BPlacedGraphic& ioItem);
    void ReadColourFacts(BPlacedGraphic& ioItem);
    void ReadResolutionFacts(BPlacedGraphic& ioItem, bool inFileFound);
    void ReadFonts();
    bool UnknownFontTypeOverride() const;
    // The path is an absolute path of a regular file; a path that is
    // relative or names something else (FIFO, device, folder) is refused
    // with a warning.
    bool UsableFile(const ustring& inPath, const char* inField);
    void Warn(const ustring& inText);

    PlacedGraphicsChecks& mChecks;
    const umessage& mReport;
    int32_t mKnownFacts = 0;
    uint64_t mEntryIndex = 0; // the page-item entry being read, for warnings
    std::vector<ustring> mWarnings;
    uint64_t mWarningCount = 0;
};
