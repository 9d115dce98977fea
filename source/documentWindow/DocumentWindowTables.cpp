/*
 * Decides, from a numeric job state and a few facts, which tabs of a document window are enabled
 * and which buttons each tab shows. The functions keep no state of their own. buttonsFor picks the
 * list for the current tab and hands the delivery cases to deliveryButtons; jobRunning is the
 * shared test that turns the buttons of the original and optimised tabs into a lone Cancel.
 */
#include "documentWindow/DocumentWindowTables.h"

namespace docwindow {

namespace {

bool oneOf(int state, std::initializer_list<int> states) {
    for (int s : states)
        if (s == state)
            return true;
    return false;
}

} // namespace

bool jobRunning(int state) {
    return oneOf(state, {7, 9, 11, 16, 17, 18});
}

// kCancelButton has no case here and yields the empty string, like an unknown kind;
// describeButtons supplies its own word for it. The results are string literals, so callers need
// not copy or free them.
const char* buttonLabel(int kind) {
    switch (kind) {
    case kCheckButton:
        return "Check";
    case kRecheckButton:
        return "Recheck";
    case kUseTicketButton:
        return "Use Ticket...";
    case kSendButton:
        return "Send";
    case kSendAsButton:
        return "Send As...";
    case kAcceptButton:
        return "Accept";
    case kAcceptAsButton:
        return "Accept As...";
    case kSoftProofButton:
        return "SoftProof";
    case kOptimiseButton:
        return "Optimise";
    case kShowOptimisedButton:
        return "Show Optimised";
    case kCreateLayoutButton:
        return "Create Layout";
    case kExportButton:
        return "Export";
    case kSaveButton:
        return "Save";
    case kPrintProofButton:
        return "Print Proof";
    default:
        return "";
    }
}

// In states 17 and 18 exactly one of the original and optimised tabs is enabled, chosen by
// hasFixedView. Elsewhere they differ: state 11 closes the ticket and original tabs and leaves the
// optimised one open, state 7 leaves just the original.
bool tabEnabled(int tabKind, int state, bool hasFixedView) {
    switch (tabKind) {
    case kTicketTab:
        return !jobRunning(state);
    case kOriginalTab:
        if (state == 17 || state == 18)
            return !hasFixedView;
        return !oneOf(state, {4, 11});
    case kOptimisedTab:
        if (state == 17 || state == 18)
            return hasFixedView;
        return !oneOf(state, {7, 9});
    default:
        return false;
    }
}

// The name test is called only when the other conditions hold, and a missing callback counts as a
// legal name. The "As" buttons skip that test, so a refused name still leaves them usable. In a
// state other than 15 the same four buttons appear, all disabled.
std::vector<ButtonEntry> deliveryButtons(int state, const DeliveryFacts& facts) {
    const bool ready = state == 15;
    const auto legal = [&] { return facts.filenameIsLegal ? facts.filenameIsLegal() : true; };
    std::vector<ButtonEntry> list;
    if (facts.sending) {
        const bool sendable = ready && facts.hasDestinations;
        list.push_back({kSendButton, sendable && legal()});
        list.push_back({kSendAsButton, sendable});
    } else {
        list.push_back({kAcceptButton, ready && legal()});
        list.push_back({kAcceptAsButton, ready});
    }
    list.push_back({kSoftProofButton, ready});
    list.push_back({kPrintProofButton, ready});
    return list;
}

std::vector<ButtonEntry> buttonsFor(int currentTabKind, int state, bool hasFixedView,
                                    const DeliveryFacts& facts) {
    switch (currentTabKind) {
    case kTicketTab:
        switch (state) {
        case 1:
            return {{kCreateLayoutButton, true}};
        case 2:
            return {{kExportButton, true}, {kSaveButton, true}};
        case 4:
            return {{kCheckButton, true}};
        case 5:
            return {{kUseTicketButton, true}};
        case 7:
            return {};
        default:
            return {{kRecheckButton, true}};
        }
    case kOriginalTab:
        // Running states are dealt with first, so the switch below need not list them.
        if (jobRunning(state))
            return {{kCancelButton, true}};
        switch (state) {
        case 10:
            return {{kOptimiseButton, true}};
        case 12:
            return {{kOptimiseButton, false}};
        case 14:
            return {{kSoftProofButton, true}, {kPrintProofButton, true}};
        case 15:
            if (hasFixedView)
                return {{kShowOptimisedButton, true}};
            return deliveryButtons(state, facts);
        default:
            return {};
        }
    case kOptimisedTab:
        if (jobRunning(state))
            return {{kCancelButton, true}};
        switch (state) {
        case 12:
        case 15:
            return deliveryButtons(state, facts);
        case 14:
            return {{kSoftProofButton, true}, {kPrintProofButton, true}};
        default:
            return {};
        }
    default:
        return {};
    }
}

// Keeps the order of the list. Sending in state 15 without destinations gives "Send(off), Send
// As...(off), SoftProof, Print Proof"; an empty list gives an empty string.
std::string describeButtons(const std::vector<ButtonEntry>& buttons) {
    std::string text;
    for (const ButtonEntry& b : buttons) {
        if (!text.empty())
            text += ", ";
        text += b.kind == kCancelButton ? "Cancel" : buttonLabel(b.kind);
        if (!b.enabled)
            text += "(off)";
    }
    return text;
}

} // namespace docwindow
