// LPdfEncoding: the mapping of one-byte codes to glyph names of a simple
// font, either a predefined base encoding or (LPdfCustomEncoding) one built
// from an Encoding dictionary with BaseEncoding and Differences.
#pragma once

#include "Element/TPdfElement.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LPdfDict;

class LPdfEncoding {
  public:
    // Runs of a Differences array: first code -> names of consecutive codes.
    using DifferencesRuns = std::map<int32_t, std::vector<std::string>>;

    // A predefined encoding for a name element, a custom encoding with the
    // default base for a dictionary.
    static std::shared_ptr<LPdfEncoding> NewEncoding(const StPdfElement& inEncoding,
                                                     int32_t inDefaultBase);
    // Empty for eEncoding_Custom or any code that is no base encoding.
    static std::shared_ptr<LPdfEncoding> NewPredefinedEncoding(int32_t inBaseEncoding);

    // The name of a name element, or a dictionary's BaseEncoding; otherwise
    // ioName stays as it is.
    static void ReadBaseEncodingName(const StPdfElement& inEncoding, std::string& ioName);
    // The Differences runs of an Encoding dictionary, read leniently: an
    // integer starts a run, the names after it join it, anything else is
    // passed over. A later run with the same first code replaces the earlier.
    static void ReadDifferences(const StPdfElement& inEncoding, DifferencesRuns& outRuns);

    explicit LPdfEncoding(int32_t inBaseEncoding) : mBaseEncoding(inBaseEncoding) {}
    virtual ~LPdfEncoding() = default;
    LPdfEncoding(const LPdfEncoding&) = delete;
    LPdfEncoding& operator=(const LPdfEncoding&) = delete;

    // The glyph name of the low 8 bits of the code.
    virtual std::string GetGlyphName(uint16_t inCode) const;
    // The lowest code whose glyph name is exactly the name; 0xFFFF when none.
    virtual uint16_t GetCharCode(const std::string& inGlyphName) const;

    int32_t GetBaseEncoding() const { return mBaseEncoding; }

  protected:
    int32_t mBaseEncoding;
};

class LPdfCustomEncoding : public LPdfEncoding {
  public:
    // Fails with "Invalid CustomEncoding Dictionary (error: %1)".
    static std::shared_ptr<LPdfCustomEncoding> NewCustomEncoding(const StPdfElement& inEncodingDict,
                                                                 int32_t inDefaultBase);

    LPdfCustomEncoding(const TPdfElement<LPdfDict>& inEncodingDict, int32_t inDefaultBase);
    ~LPdfCustomEncoding() override;

    std::string GetGlyphName(uint16_t inCode) const override;
    uint16_t GetCharCode(const std::string& inGlyphName) const override;

  private:
    void InitCustomEncoding();

    TPdfElement<LPdfDict> mEncodingDict;
    std::array<std::string, 256> mNames;
};
