// LPdfFilterChain: the filters of one stream, owned. The filters link to
// each other (LPdfFilter's next and previous links, which own nothing); this
// holder owns every filter linked into it and deletes them when it goes or is
// cleared. A stream holds its chain as a member, so a filter made for the
// stream is freed on every path, also when building the stream fails after
// some of its filters were made (a Filter entry whose later item cannot be
// read).
//
// Filters keep a plain pointer to their stream (LPdfFilter::GetStream): the
// stream owns the chain, so it outlives every filter on it.
#pragma once

#include "IO/Filters/LPdfFilter.h"

#include <memory>

class LPdfFilterChain {
  public:
    LPdfFilterChain() = default;
    ~LPdfFilterChain();
    LPdfFilterChain(const LPdfFilterChain&) = delete;
    LPdfFilterChain& operator=(const LPdfFilterChain&) = delete;

    // The outermost filter (decoding reads from it), null for an empty chain.
    LPdfFilter* Head() const { return mHead; }
    bool IsEmpty() const { return mHead == nullptr; }
    // Whether inFilter is one of the chain's filters.
    bool Holds(const LPdfFilter* inFilter) const;

    // Takes inFilter (unlinked) over: the new head when inAfter is null,
    // otherwise right behind inAfter (towards the raw data). Answers the
    // filter; nothing is done for a null filter.
    LPdfFilter* Insert(std::unique_ptr<LPdfFilter> inFilter, LPdfFilter* inAfter = nullptr);
    // Unlinks inFilter (a filter of the chain) and deletes it.
    void Delete(LPdfFilter* inFilter);
    // Deletes the filters behind inFilter (towards the raw data).
    void DeleteAfter(LPdfFilter& inFilter);
    // Deletes the filters that only decode (decryption, data limiter).
    void DeleteDecodeOnly();
    // Deletes every filter.
    void Clear();

  private:
    LPdfFilter* mHead = nullptr;
};
