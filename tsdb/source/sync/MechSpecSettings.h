// The check settings of a mechanical spec, made from the columns of the
// server's mech-spec reply: named columns for the common rules and generic
// columns "<name>_23HHHHDD" that address a check of the preflight engine by
// its legacy code HHHH (hexadecimal) with a position DD. The result is the
// record that TSDBReader::getMechSpecSettings reads back from the mech-spec row's
// settings blob: check key -> {"sev", "note", "warn", "fault", "P"}.
//
// The engine sits above this library, so its check codes and description
// types reach it through the MechSpecCheckCatalogue interface; the program
// registers the engine's catalogue, tests use a small table. Bad columns are
// ignored; nothing here throws for the row's data.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class umessage;

// What a generic column does to a check, by the type of its description.
enum class MechSpecCheckKind {
    none,
    boolean,
    limitsLow,
    limitsHigh,
    parameter,
    stringParameter,
    combiningParameterLow,
};

// The kind of a description's "type" word; none for any other word.
MechSpecCheckKind mechSpecCheckKindOf(const ustring& typeWord);

// The engine's check codes and descriptions as the mech-spec columns need
// them. Read by the query thread only; implementations are read-only.
class MechSpecCheckCatalogue {
  public:
    static constexpr int kCodeCount = 433;

    virtual ~MechSpecCheckCatalogue() = default;
    // The check key at a legacy code; empty outside 0 .. 432 or for an
    // empty position.
    virtual ustring checkKeyAt(int code) const = 0;
    // What a generic column does to the check; none without a description.
    virtual MechSpecCheckKind kindOf(const ustring& checkKey) const = 0;
};

// A catalogue from data: codes with their keys, keys with their type words.
class TableCheckCatalogue : public MechSpecCheckCatalogue {
  public:
    TableCheckCatalogue(const std::vector<std::pair<int, ustring>>& codes,
                        const std::map<ustring, ustring>& typeWords);
    ustring checkKeyAt(int code) const override;
    MechSpecCheckKind kindOf(const ustring& checkKey) const override;

  private:
    std::vector<ustring> mKeys; // by code, kCodeCount entries
    std::map<ustring, MechSpecCheckKind> mKinds;
};

// The catalogue the mech-spec queries use; none until the program registers
// the engine's (generic columns are then ignored).
void setMechSpecCheckCatalogue(std::shared_ptr<const MechSpecCheckCatalogue> catalogue);
std::shared_ptr<const MechSpecCheckCatalogue> mechSpecCheckCatalogue();

// A reply value as a number: the leading decimal number read without the
// process locale; empty text, text without a number, and numbers that are not
// finite ("nan", "inf", "1e999") give 0.
double hgNumber(const ustring& text) noexcept;

// The check-settings record of one mech-spec row. Without a catalogue the
// generic columns are ignored.
umessage mechSpecSettingsOf(const HGDLLRow& row, const MechSpecCheckCatalogue* catalogue);

// Whether the row keeps its printer-mark size and offset ("PRINT_MARKS" is
// "1"); otherwise both are stored as 0.
bool mechSpecKeepsPrintMarks(const HGDLLRow& row);
