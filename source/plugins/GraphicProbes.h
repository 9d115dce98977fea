// The probes of one report, one per graphic: a layout that places one file
// many times has it read (and its ICC profile copied) once. A graphic is
// named by its file's device, inode, size and modification time, and by the
// plug-in's values the probe starts from, so a file changed while the report
// is read, or the same file under other plug-in values, is probed again.
#pragma once

#include "utils/record/umessage.h"

#include <string>
#include <unordered_map>

class GraphicProbes {
  public:
    // Completes the placed item as HandlePlacedGraphic does; throws what it
    // throws (also for a graphic whose probe threw before).
    void complete(umessage& item);

  private:
    static constexpr const char* kOwnFields[] = {"type", "page", "m", "problems"};
    struct Probe {
        umessage result;
        std::string failure;
    };

    static void copyField(const umessage& from, const char* name, umessage& to);

    std::unordered_map<std::string, Probe> probes_;
};
