// LPdfString: literal ('stri') and hexadecimal ('strX') strings. The bytes may
// hold any values, zero bytes included; the kind only says how they are
// written.
#pragma once

#include "Element/LPdfElement.h"

#include <string>

class LPdfString : public LPdfElement {
  public:
    static LPdfString* NewEmpty(LPdfDocServices* inDoc, bool inHex, LPdfObject* inHolder = nullptr,
                                LPdfContainer* inParent = nullptr);
    static LPdfString* NewFromBytes(LPdfDocServices* inDoc, const std::string& inBytes, bool inHex,
                                    LPdfObject* inHolder = nullptr,
                                    LPdfContainer* inParent = nullptr);
    // Same kind and bytes, marked modified.
    static LPdfString* NewCopy(LPdfDocServices* inDoc, const LPdfString& inSource,
                               LPdfObject* inHolder = nullptr, LPdfContainer* inParent = nullptr);
    // Plain ASCII text becomes a literal string of its bytes; any other text a
    // hexadecimal string of FE FF and its UTF-16 code units, high byte first.
    static LPdfString* NewFromText(LPdfDocServices* inDoc, const ustring& inText,
                                   LPdfObject* inHolder = nullptr,
                                   LPdfContainer* inParent = nullptr);

    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    LPdfElement* NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                          LPdfCloneMap* ioMap) const override;
    TPdfElement<LPdfString> getString() override;
    void Print(FILE* outFile) const override;
    void WriteToCache(LPdfCacheSink& outCache) const override;

    const std::string& GetBytes() const { return mBytes; }
    bool IsHex() const { return mKind == kPdfTypeHexString; }
    // Replaces the bytes, keeps the kind.
    void SetBytes(const std::string& inBytes);
    // The conversion of NewFromText; plain ASCII keeps the kind.
    void SetText(const ustring& inText);
    // Copies the bytes of another string; a hexadecimal source makes this one
    // hexadecimal, a literal source leaves the form alone.
    void Assign(const LPdfString& inOther);

  protected:
    LPdfString(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent, bool inHex,
               std::string inBytes);

  private:
    template <class W> bool WriteSelf(W& outWriter);

    std::string mBytes;
};

// Two upper-case hexadecimal digits per byte, high nibble first.
std::string HexEncodeBytes(const std::string& inBytes);
