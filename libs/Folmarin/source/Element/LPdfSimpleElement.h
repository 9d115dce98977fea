// LPdfSimpleElement: the scalar PDF values (boolean, integer, real, name,
// content operator, reference, null) and the token kinds end of input, error
// and none. The value is a tagged union; a getter of another alternative
// fails with the union's bad-get error (boost::bad_get), so callers that need
// a fallback test the kind first.
#pragma once

#include "Element/LPdfElement.h"

#include <boost/variant.hpp>

#include <string>

class LPdfToken;

class LPdfSimpleElement : public LPdfElement {
  public:
    using Value = boost::variant<bool, int32_t, double, std::string, SPdfObjRef>;

    // Factories: a new element for inDoc with the given holder and parent
    // (no holder: the parent's holder, or the parent).
    static LPdfSimpleElement* NewBool(LPdfDocServices* inDoc, bool inValue,
                                      LPdfObject* inHolder = nullptr,
                                      LPdfContainer* inParent = nullptr);
    static LPdfSimpleElement* NewInt(LPdfDocServices* inDoc, int32_t inValue,
                                     LPdfObject* inHolder = nullptr,
                                     LPdfContainer* inParent = nullptr);
    static LPdfSimpleElement* NewReal(LPdfDocServices* inDoc, double inValue,
                                      LPdfObject* inHolder = nullptr,
                                      LPdfContainer* inParent = nullptr);
    static LPdfSimpleElement* NewName(LPdfDocServices* inDoc, const std::string& inBytes,
                                      LPdfObject* inHolder = nullptr,
                                      LPdfContainer* inParent = nullptr);
    static LPdfSimpleElement* NewCommand(LPdfDocServices* inDoc, const std::string& inBytes,
                                         LPdfObject* inHolder = nullptr,
                                         LPdfContainer* inParent = nullptr);
    static LPdfSimpleElement* NewRef(LPdfDocServices* inDoc, const SPdfObjRef& inRef,
                                     LPdfObject* inHolder = nullptr,
                                     LPdfContainer* inParent = nullptr);
    // Default value of a kind: 'bool' false, 'inte' 0, 'doub' 0.0, 'name' and
    // 'comm' empty, 'refe' (-1, -1); the value-less kinds without value; the
    // string kinds an empty byte string. Other kinds give null.
    static LPdfSimpleElement* NewDefault(LPdfDocServices* inDoc, int32_t inKind,
                                         LPdfObject* inHolder = nullptr,
                                         LPdfContainer* inParent = nullptr);
    // A simple element of a kind without value (the parsers' error elements).
    static LPdfSimpleElement* NewOfKind(LPdfDocServices* inDoc, int32_t inKind,
                                        LPdfObject* inHolder = nullptr,
                                        LPdfContainer* inParent = nullptr);
    // Same kind and value; a source that is not simple fails with "Not a
    // simple element" and gives null.
    static LPdfSimpleElement* NewCopy(LPdfDocServices* inDoc, const LPdfElement& inSource,
                                      LPdfObject* inHolder = nullptr,
                                      LPdfContainer* inParent = nullptr);
    // Kind and value of a token; other token kinds fail with "Not a simple
    // element" and give null.
    static LPdfSimpleElement* NewFromToken(LPdfDocServices* inDoc, const LPdfToken& inToken,
                                           LPdfObject* inHolder = nullptr,
                                           LPdfContainer* inParent = nullptr);

    // Into a file object (the output-stream writer) a keyword is written as
    // a literal string of its bytes; into content (the content lexer) as the
    // keyword itself.
    bool CommitSelf(LPdfOLexer& outLexer, bool inInline, int64_t inStartPos) override;
    bool CommitSelf(LPdfLexer& outLexer, bool inInline) override;
    SPdfObjRef GetRef() const override;
    LPdfElement* NewClone(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                          LPdfCloneMap* ioMap) const override;
    bool getBool() const override;
    int32_t getInt() const override;
    double getReal() const override;
    double getNumber() const override;
    const std::string& getName() const override;
    ustring getNameString() const override;
    TPdfElement<LPdfSimpleElement> getSimpleElement() override;
    void WriteToCache(LPdfCacheSink& outCache) const override;

    // Setters: the kind must match ('bool'; 'inte'; 'refe'; 'doub'; 'name' or
    // 'comm'), else "Not a Bool", "Not an Int", "Not a Ref", "Not a Real" or
    // "Not a Name or Cmd" fails and the value is not stored. They set the
    // modified flag.
    virtual void SetBool(bool inValue);
    virtual void SetInt(int32_t inValue);
    virtual void SetRef(const SPdfObjRef& inRef);
    virtual void SetReal(double inValue);
    virtual void SetName(const std::string& inBytes);

    const Value& GetValue() const { return mValue; }

  protected:
    LPdfSimpleElement(LPdfDocServices* inDoc, LPdfObject* inHolder, LPdfContainer* inParent,
                      int32_t inKind, Value inValue);

  private:
    template <class W> bool WriteSelf(W& outWriter);
    void StoreValue(Value inValue);

    Value mValue;
};

// Appends the decimal text of inValue ("-" first when negative).
void AppendIntText(int32_t inValue, std::string& ioBytes);
