// StPdfKeepLoaded: keeps an object (and its holders) loaded while a caller
// works on it, by setting the kept-loaded flag for the guard's lifetime and
// putting the flag back as it was afterwards.
#pragma once

class LPdfObject;

class StPdfKeepLoaded {
  public:
    // inObject may be null. With inAlsoHolder the holder's flag is put back
    // too.
    explicit StPdfKeepLoaded(LPdfObject* inObject, bool inAlsoHolder = false);
    ~StPdfKeepLoaded();
    StPdfKeepLoaded(const StPdfKeepLoaded&) = delete;
    StPdfKeepLoaded& operator=(const StPdfKeepLoaded&) = delete;

  private:
    LPdfObject* mObject;
    LPdfObject* mHolder = nullptr;
    bool mObjectWasFree = false;
    bool mHolderWasFree = false;
    bool mAlsoHolder;
};
