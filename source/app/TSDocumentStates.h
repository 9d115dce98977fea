// The states of a document's job and the changes between them that the
// document's operations make in the normal course of a job.
//
// The state is a plain number: the window shows progress, buttons and tabs
// from it. The table of expected successors only tells normal changes from
// unusual ones (TSDocument::setState logs the latter and carries them out
// all the same); it never blocks a change. States 3, 8 and 19 are final.
#pragma once

#include <span>

enum DocumentState : int {
    kStateNew = 0,             // nothing loaded yet
    kStatePluginDetails = 1,   // layout plug-in details, no layout yet: edit, then create one
    kStatePluginLayout = 2,    // layout plug-in details of an existing layout
    kStateHandedBack = 3,      // handed back to the layout application (final)
    kStateOpened = 4,          // PDF shown, not checked: the ticket needs the user
    kStateTicketOnly = 5,      // a ticket without a PDF
    kStateNeedsDistil = 6,     // PostScript/EPS from a plug-in, to be normalised
    kStateDistilling = 7,      // normalising to PDF
    kStateDistilFailed = 8,    // normalisation produced no PDF (final)
    kStateChecking = 9,        // the check runs
    kStateNeedsFix = 10,       // the check found problems the fixer can repair
    kStateFixing = 11,         // the fix runs
    kStateFaults = 12,         // faults remain that prevent delivery
    kStateEngineError = 13,    // the engine reported an error or exception
    kStateNeedsSoftProof = 14, // deliverable after a soft proof
    kStateReady = 15,          // ready to accept or send
    kStatePostProcessing = 16, // making the output files
    kStateCopying = 17,        // copying the output files into the accept folder
    kStateUploading = 18,      // uploading the output files
    kStateDone = 19,           // accepted or sent (final)
};

inline constexpr int kDocumentStateCount = 20;

// The expected successors of a state; empty for a final state and for a
// number outside 0..19.
std::span<const int> expectedDocumentSuccessors(int from);

// Whether the change from one state to another is an expected one.
bool isExpectedDocumentTransition(int from, int to);
