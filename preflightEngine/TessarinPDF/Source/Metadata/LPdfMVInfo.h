// LPdfMVInfo: the check-comment block of a PDF and its history, kept in the
// document information dictionary. The current block is one literal string
// per line under "MRVLcomment1", "MRVLcomment2", ...; earlier blocks are
// arrays of lines referenced from "MRVLPreviousComments", oldest first.
//
// Blocks of older releases may be in Mac Roman or Windows-1252; every line
// is held here as UTF-8, and blocks written now are UTF-8 and say so in
// their second line. The history keeps the newest kHistoryLimit blocks.
//
// Reading is bounded by what it holds, not by what the file says: only the
// newest kHistoryLimit history blocks are read, each object is decoded once
// however often it is listed, and the lines read (current block first, then
// the history from the newest) share a budget of kReadBudgetBytes; what does
// not fit is left out with a warning.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/string/ustring.h"

#include <string>
#include <vector>

class LPdfDict;
class LPdfPDFDoc;

class LPdfMVInfo {
  public:
    static constexpr size_t kHistoryLimit = 20;
    static constexpr size_t kReadBudgetBytes = size_t(4) << 20;
    static constexpr const char kEncodingLine[] = "%ZVNCommentEncoding: UTF8";

    // Reads the current block and the history of the information dictionary
    // of inDoc.
    LPdfMVInfo(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inInfoDict);
    virtual ~LPdfMVInfo();

    // Moves the current block into the history, then makes inLines the
    // current block with the encoding line as its second line.
    void SetComments(const std::vector<ustring>& inLines);
    void SaveMVMapToHistory();
    // Replaces the numbered keys of the dictionary by the current block.
    void SaveComments();

    // Lines of raw bytes as UTF-8 text, decoded by DetectCommentEncoding.
    static std::vector<ustring> ConvertCommentLines(const std::vector<std::string>& inRaw);
    // "UTF8", "MACROMAN" or "WINDOWS-1252".
    static std::string DetectCommentEncoding(const std::vector<std::string>& inRaw);
    // The non-empty pieces between separators.
    static std::vector<std::string> SplitAtChar(const std::string& inBytes, char inSeparator);

    std::vector<ustring> mCurrentComments;
    std::vector<std::vector<ustring>> mPreviousComments;

  private:
    void LoadCurrentComments();
    void LoadPreviousComments();
    // Takes inBytes from the read budget; false (warned once) when they do
    // not fit.
    bool Charge(size_t inBytes);
    void RemoveCommentKeys();
    void WriteCommentKeys();

    LPdfPDFDoc* mDoc;
    TPdfElement<LPdfDict> mInfoDict;
    size_t mBudgetLeft = kReadBudgetBytes;
    bool mBudgetWarned = false;
};
