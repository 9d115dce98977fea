// LPdfPredictorFilter: the common base of the Flate and LZW filters, whose
// data may carry a predictor (DecodeParms Predictor). With a predictor, the
// decoded bytes that consumers read are the compressor's output with each row
// un-predicted, and bytes written are predicted row by row before they reach
// the compressor. Without one the filter behaves as a plain LPdfFilter.
//
// LPdfStreamPredictor sits between the consumer and the compressor's own
// buffer: it pulls rows with the owner's raw operations (ReadRawBytes,
// GetRawByte: the compressor's decoded data) and pushes rows with
// WriteRawBytes.
#pragma once

#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfPredictorRows.h"

#include <cstdint>
#include <memory>
#include <vector>

class LPdfDict;
class LPdfPredictorFilter;

class LPdfStreamPredictor {
  public:
    LPdfStreamPredictor(LPdfPredictorFilter* inOwner, int32_t inPredictor, int32_t inColumns,
                        int32_t inColors, int32_t inBitsPerComponent);
    LPdfStreamPredictor(const LPdfStreamPredictor&) = delete;
    LPdfStreamPredictor& operator=(const LPdfStreamPredictor&) = delete;

    virtual ~LPdfStreamPredictor();
    // True unless Predictor is 1.
    virtual bool HasDecodeParms() const;
    // ioElement becomes a dictionary with Predictor, Columns, Colors and
    // BitsPerComponent; outChanged is set.
    virtual bool BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                                  bool& outChanged);
    virtual int64_t GetBufferSize();
    virtual int64_t GetBufferOffset();
    virtual void SetBufferOffset(int64_t inOffset);
    virtual int Skip(int64_t& ioCount);
    virtual int WriteBytes(const uint8_t* inData, int64_t& ioLength);
    virtual int ReadBytes(uint8_t* outDest, int64_t& ioLength);
    virtual int PeekByte();
    virtual int GetByte();
    virtual int PutByte(int inByte);

    // The decoded bytes left in the current row (decoding the next row when
    // this one is used up), without consuming them.
    int PeekBytes(uint8_t* outDest, int64_t& ioLength);
    // Zero rows, nothing pending.
    void Reset();
    // Writing: predicts and passes down a partly filled last row.
    bool FlushOutput();

    const SPdfPredictorLayout& GetLayout() const { return mLayout; }

  private:
    // Decodes the next row into mCurrentRow; false at the end of the data.
    bool NextRow();
    // Writing: predicts the inCount bytes gathered in mCurrentRow and passes
    // them down; the row becomes the row above.
    bool EmitRow(size_t inCount);
    // The size of the pieces the data is cut into: the row size, or a fixed
    // piece for the pass-through predictors when the row is unusable.
    size_t PieceSize() const;

    LPdfPredictorFilter* mOwner; // not owned
    SPdfPredictorLayout mLayout;
    std::vector<uint8_t> mRows; // two rows: the row above and the current row
    uint8_t* mPreviousRow = nullptr;
    uint8_t* mCurrentRow = nullptr;
    int32_t mPosition = 0;         // next byte of the current row to serve or fill
    int32_t mRowLength = 0;        // bytes of the current row (short last row)
    int32_t mFill = 0;             // writing: bytes gathered in the current row
    std::vector<uint8_t> mOutRow;  // writing: tag byte and predicted row
    std::vector<uint8_t> mScratch; // writing: trial rows of Predictor 15
};

class LPdfPredictorFilter : public LPdfFilter {
  public:
    // From DecodeParms: a predictor when inDecodeParms is a dictionary with an
    // integer Predictor (Columns 1, Colors 1 and BitsPerComponent 8 unless
    // given as integers). Predictor 1 still makes one (rows pass unchanged).
    LPdfPredictorFilter(LPdfPDFStream* inStream, std::string_view inName,
                        const TPdfElement<LPdfDict>& inDecodeParms);
    // From values (Clone): inPredictor 1 means no predictor.
    LPdfPredictorFilter(LPdfPDFStream* inStream, std::string_view inName, int32_t inPredictor,
                        int32_t inColumns, int32_t inColors, int32_t inBitsPerComponent);
    ~LPdfPredictorFilter() override;

    bool HasPredictor() const { return mPredictor != nullptr; }
    // The values to clone with: 1, 1, 1, 8 without a predictor.
    int32_t GetPredictorValue() const;
    int32_t GetColumns() const;
    int32_t GetColors() const;
    int32_t GetBitsPerComponent() const;

    bool HasDecodeParms() const override;
    bool BuildDecodeParms(LPdfContainer* inContainer, StPdfElement& ioElement,
                          bool& outChanged) override;
    int64_t GetBufferSize() override;
    int64_t GetBufferOffset() override;
    void SetBufferOffset(int64_t inOffset) override;
    int Skip(int64_t& ioCount) override;
    // The base reset, then the predictor's.
    void ResetFilter(bool inWrite) override;
    int WriteBytes(const uint8_t* inData, int64_t& ioLength) override;
    int PeekBytes(uint8_t* outDest, int64_t& ioLength) override;
    int ReadBytes(uint8_t* outDest, int64_t& ioLength) override;
    // The compressor's side of the predictor: the base buffered operations.
    int WriteRawBytes(const uint8_t* inData, int64_t& ioLength) override;
    int ReadRawBytes(uint8_t* outDest, int64_t& ioLength) override;
    int GetByte() override;
    int PutByte(int inByte) override;
    int PeekByte() override;
    int GetRawByte() override;
    int PutRawByte(int inByte) override;
    bool CanReencode() const override;
    bool IsImplemented() const override;

  protected:
    // Writing: passes a partly filled last row through the predictor; the
    // concrete filters call it first in FinishOutput.
    bool FlushPredictor();

    std::unique_ptr<LPdfStreamPredictor> mPredictor;
};
