// Puts an input stream's position back, and clears its error state, when a
// read that looked ahead ends however it ends.
#pragma once

#include <istream>

class StKeepPosition {
  public:
    explicit StKeepPosition(std::istream& ioInput)
        : mInput(ioInput), mBuffer(ioInput.rdbuf()),
          mPosition(mBuffer != nullptr ? mBuffer->pubseekoff(0, std::ios::cur, std::ios::in)
                                       : std::streampos(-1)) {}
    ~StKeepPosition() {
        mInput.clear();
        if (mBuffer != nullptr && mPosition != std::streampos(-1))
            mBuffer->pubseekpos(mPosition, std::ios::in);
    }
    StKeepPosition(const StKeepPosition&) = delete;
    StKeepPosition& operator=(const StKeepPosition&) = delete;

  private:
    std::istream& mInput;
    std::streambuf* mBuffer;
    std::streampos mPosition;
};
