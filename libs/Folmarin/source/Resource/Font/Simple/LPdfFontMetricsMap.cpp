// Reading AFM metrics with the library's tokenizer. Lines matter in AFM, so
// every token is read together with the line it starts on.
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"

#include "Base/UPdfDebugging.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"

namespace {

// The next token and the number of the line it starts on.
void Next(LPdfTokenizer& ioTokenizer, LPdfToken& outToken, int32_t& outLine) {
    // White space is skipped before the line number is taken; otherwise a token after a line break
    // would be given the line before it.
    ioTokenizer.SkipWhiteSpace();
    outLine = ioTokenizer.GetLineNumber();
    ioTokenizer.GetNextToken(outToken);
}

bool CheckCommand(const LPdfToken& inToken) {
    return PDF_ASSERT(inToken.isCmd(), "!( theToken.isCmd() )");
}

bool CheckInt(const LPdfToken& inToken) {
    return PDF_ASSERT(inToken.isInt(), "!( theToken.isInt() )");
}

} // namespace

// Leaves outWidth untouched when the name is not found. LPdfStandardFont relies on this by
// presetting -1.
bool LPdfFontMetricsMap::FetchWidth(const std::string& inGlyphName, int64_t& outWidth) const {
    const auto it = mWidthsByName.find(inGlyphName);
    if (it == mWidthsByName.end())
        return false;
    outWidth = it->second;
    return true;
}

void LPdfFontMetricsMap::ReadAFMStream(LPdfTokenizer& ioTokenizer) {
    LPdfToken token;
    int32_t line = 0;
    Next(ioTokenizer, token, line);
    PDF_ASSERT(token.isCmd("StartFontMetrics"), "!( theToken.isCmd( \"StartFontMetrics\" ) )");
    Next(ioTokenizer, token, line);
    // A version written without a decimal point arrives as an integer token, so both kinds are
    // accepted: 5 would pass, 4 would not.
    const double version = token.isInt() ? double(token.getInt()) : token.getNum();
    PDF_ASSERT((token.isInt() || token.isNum()) && version >= 4.1,
               "!( theToken.isNum() && theToken.getNum() >= 4.1 )");

    int64_t charCount = 0;
    for (;;) {
        // Drops what is left of the previous line, at first the version line, so that a key is
        // looked for at the start of a line.
        ioTokenizer.SkipToEndOfLine();
        Next(ioTokenizer, token, line);
        if (token.isEOF())
            return; // the file ends before its character metrics
        if (!CheckCommand(token))
            continue;
        const std::string key(token.getTextView());
        LPdfToken value;
        Next(ioTokenizer, value, line);
        if (value.isEOF())
            return;
        if (key == "StartCharMetrics") {
            // When the count is no integer, charCount stays 0 and the entry loop below does not
            // run.
            if (CheckInt(value))
                charCount = value.getInt();
            break;
        }
        if (key == "FontName") {
            if (CheckCommand(value))
                mFontName.assign_bytes(value.getText(), value.getTextLength());
        } else if (key == "EncodingScheme") {
            // The font name read so far decides FontSpecific, so the FontName line has to come
            // before EncodingScheme; otherwise an empty name is passed.
            if (CheckCommand(value))
                mEncodingScheme = UPdfPredefinedEncodings::GetBaseEncodingFromName(
                    value.getTextView(), mFontName.str());
        } else if (key == "FontBBox") {
            int32_t box[4] = {0, 0, 0, 0};
            bool ok = CheckInt(value);
            box[0] = value.getInt();
            for (int i = 1; i < 4 && ok; ++i) {
                Next(ioTokenizer, value, line);
                ok = CheckInt(value);
                box[i] = value.getInt();
            }
            // The file gives two corners, the rectangle wants origin and size: -168 -218 1000 898
            // becomes x -168, y -218, width 1168, height 1116. The subtraction is done in double
            // so that extreme integers cannot overflow, and a box with a malformed number leaves
            // the old one in place.
            if (ok)
                mFontBBox =
                    Rect2D(box[0], box[1], double(box[2]) - box[0], double(box[3]) - box[1]);
        } else if (key == "Ascender" || key == "Descender" || key == "CapHeight" ||
                   key == "XHeight" || key == "StdHW" || key == "StdVW") {
            if (CheckInt(value)) {
                int32_t* field = key == "Ascender"    ? &mAscender
                                 : key == "Descender" ? &mDescender
                                 : key == "CapHeight" ? &mCapHeight
                                 : key == "XHeight"   ? &mXHeight
                                 : key == "StdHW"     ? &mStdHW
                                                      : &mStdVW;
                *field = value.getInt();
            }
        }
        // Any other key: the rest of its line is skipped by the next pass.
    }

    ioTokenizer.SkipToEndOfLine();
    mWidthsByCode.fill(0);
    Next(ioTokenizer, token, line);
    // On entry to each pass, token is the first token of an entry's line. An incomplete entry
    // still uses up one of the charCount passes, and a count larger than the file ends at EOF.
    for (int64_t n = 0; n < charCount && !token.isEOF(); ++n) {
        const int32_t lineOfEntry = line;
        bool hasCode = false, hasWidth = false, hasName = false;
        int64_t code = 0, width = 0;
        std::string name;
        bool onLine = true; // whether `token` still lies on this entry's line
        // Reads one key and its value per pass. For "C 65 ; WX 722 ; N A ; B 15 0 706 674 ;" the
        // passes give code 65, width 722 and name A, then the loop stops before B.
        for (;;) {
            const bool isKey = CheckCommand(token);
            const std::string key = isKey ? std::string(token.getTextView()) : std::string();
            Next(ioTokenizer, token, line);
            // The value is missing when the next token lies on a later line. That token already
            // starts the next entry and must be kept for it.
            if (line > lineOfEntry || token.isEOF()) {
                onLine = false;
                break;
            }
            if (key == "C") {
                if (CheckInt(token)) {
                    code = token.getInt();
                    hasCode = true;
                }
            } else if (key == "CH") {
                if (PDF_ASSERT(token.isHexString(), "!( theToken.isHexString() )") &&
                    token.getTextLength() > 0) {
                    // The cast keeps bytes above 127 from turning negative where char is signed.
                    // Of a longer string only the first byte counts.
                    code = uint8_t(token.getText()[0]);
                    hasCode = true;
                }
            } else if (key == "WX" || key == "W0X") {
                if (CheckInt(token)) {
                    width = token.getInt();
                    hasWidth = true;
                }
            } else if (key == "N") {
                if (CheckCommand(token)) {
                    // Copied into a string of its own, because token is overwritten by the next
                    // read.
                    name.assign(token.getTextView());
                    hasName = true;
                }
            }
            if (hasCode && hasWidth && hasName)
                break;
            // On to the token after the next ";" of this line.
            while (!token.isCmd(";") && !token.isEOF() && line == lineOfEntry)
                Next(ioTokenizer, token, line);
            if (token.isEOF() || line > lineOfEntry) {
                onLine = false;
                break;
            }
            Next(ioTokenizer, token, line);
            if (token.isEOF() || line > lineOfEntry) {
                onLine = false;
                break;
            }
        }
        if (hasCode && hasWidth && hasName) {
            // A code outside a byte, such as the -1 that AFM gives unencoded glyphs, has no slot
            // in the array; its width can be found by name only. If a name or code occurs twice,
            // the later entry wins.
            if (code >= 0 && code <= 255)
                mWidthsByCode[size_t(code)] = width;
            mWidthsByName[name] = width;
        }
        // If token has already moved to a later line, skipping here would lose that line's entry.
        if (onLine) {
            ioTokenizer.SkipToEndOfLine();
            Next(ioTokenizer, token, line);
        }
    }
}
