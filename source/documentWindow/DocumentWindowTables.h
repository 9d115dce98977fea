// What the document window shows for a document state: which of its tabs
// are enabled and which buttons the button box holds for the current tab.
// Pure functions over the state and a few facts of the document, so that
// the whole table can be checked without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace docwindow {

// The kinds of the window's tabs.
enum TabKind : int {
    kNoTab = 0,
    kTicketTab = 1,    // the ticket editor, always the first tab
    kOriginalTab = 2,  // the inspector of the input file
    kOptimisedTab = 4, // the inspector of the fixed file
};

// The buttons of the button box, each with its command.
enum ButtonKind : int {
    kCancelButton = 0,
    kCheckButton,
    kRecheckButton,
    kUseTicketButton,
    kSendButton,
    kSendAsButton,
    kAcceptButton,
    kAcceptAsButton,
    kSoftProofButton,
    kOptimiseButton,
    kShowOptimisedButton,
    kCreateLayoutButton,
    kExportButton,
    kSaveButton,
    kPrintProofButton,
};

struct ButtonEntry {
    int kind = kCancelButton;
    bool enabled = true;
    bool operator==(const ButtonEntry& other) const {
        return kind == other.kind && enabled == other.enabled;
    }
};

// What the delivery buttons depend on besides the state.
struct DeliveryFacts {
    // The database's service user has user-type bit 1.
    bool sending = false;
    // The document's destination list is not empty.
    bool hasDestinations = false;
    // Whether the current report found the file name legal; asked only
    // when the answer matters.
    std::function<bool()> filenameIsLegal;
};

// The English label (key of the "TSDocument" table) of a button kind;
// empty for the standard Cancel button.
const char* buttonLabel(int kind);

// Whether the state is one of a running job's (7, 9, 11, 16, 17, 18): the
// window shows the job's progress, and only Cancel on an inspector tab.
bool jobRunning(int state);

// Whether a tab of that kind is enabled in the state.
bool tabEnabled(int tabKind, int state, bool hasFixedView);

// The buttons for the current tab's kind and the state, in order.
std::vector<ButtonEntry> buttonsFor(int currentTabKind, int state, bool hasFixedView,
                                    const DeliveryFacts& facts);

// The delivery list: Send/Send As... or Accept/Accept As..., then SoftProof
// and Print Proof, enabled by the state (15 only) and the facts.
std::vector<ButtonEntry> deliveryButtons(int state, const DeliveryFacts& facts);

// "Check, Recheck(off)": the entries in a readable form for messages.
std::string describeButtons(const std::vector<ButtonEntry>& buttons);

} // namespace docwindow
