// Test harness of the content parser: content bytes read by an LPdfParser
// over an in-memory stream, one operator record at a time into a cache that
// is cleared before each operator (as the graphics accessor does), each
// record written back through the lexer's output.
#pragma once

#include "Gfx/Gfx_Core/FMStreamCache.h"
#include "Parsing/LPdfContentContext.h"
#include "Parsing/LPdfLexer.h"
#include "Parsing/LPdfParser.h"
#include "memory_stream_fixture.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Resources whose colour spaces are given by name and component count.
class FakeContentContext : public LPdfContentContext, public LPdfContentResources {
  public:
    std::map<std::string, int32_t> mColorSpaces;
    bool mHasResources = true;

    LPdfContentResources* GetContentResources() override { return mHasResources ? this : nullptr; }
    bool FetchColorSpaceComponents(const std::string& inName, int32_t& outCount) override {
        auto it = mColorSpaces.find(inName);
        if (it == mColorSpaces.end())
            return false;
        outCount = it->second;
        return true;
    }
};

struct ContentOp {
    uint32_t mCode;
    int64_t mCount;
    bool operator==(const ContentOp&) const = default;
};

class ContentHarness {
  public:
    explicit ContentHarness(const std::string& inContent, LPdfContentContext* inContext = nullptr)
        : mInput(std::make_shared<MemoryPdfStream>(inContent)),
          mOutput(std::make_shared<MemoryPdfStream>()), mCache(&mDoc), mContext(inContext) {
        mParser = std::make_unique<LPdfParser>(&mDoc, std::make_unique<LPdfLexer>(mInput, mOutput));
    }

    // Reads the next operator into the emptied cache; its code (0 at the end).
    uint32_t Next() {
        mCache.Clear();
        uint32_t code = 0;
        mParser->ReadGfxOperatorToCache(mCache, mContext, code);
        mCache.SetMarker(0, 0);
        return code;
    }

    // The header of the record in the cache.
    SPdfGfxOpHeader Header() const {
        SPdfGfxOpHeader header;
        const std::string bytes = mCache.GetBytes();
        if (bytes.size() >= 1 + sizeof(header))
            std::memcpy(&header, bytes.data() + 1, sizeof(header));
        return header;
    }

    void WriteBack() {
        mCache.SetMarker(0, 0);
        mParser->WriteGfxOperatorFromCache(mCache);
    }

    // Every operator to the end: codes and operand counts; each is written
    // back. Bounded, so that a parser that stops making progress fails the
    // test instead of hanging it.
    std::vector<ContentOp> RunAll(size_t inLimit = 10000) {
        std::vector<ContentOp> ops;
        for (size_t i = 0; i < inLimit; ++i) {
            const uint32_t code = Next();
            if (code == kGfxOp_None)
                break;
            ops.push_back({code, Header().mCount});
            WriteBack();
        }
        return ops;
    }

    // The content written so far.
    std::string Written() const { return mOutput->Current(); }

    TestPdfDoc mDoc;
    std::shared_ptr<MemoryPdfStream> mInput;
    std::shared_ptr<MemoryPdfStream> mOutput;
    FMStreamCache mCache;
    LPdfContentContext* mContext;
    std::unique_ptr<LPdfParser> mParser;
};
