#include "Element/StPdfKeepLoaded.h"

#include "Element/LPdfObject.h"

namespace {

// Puts the object's flag back to the remembered state: a flag set meanwhile is
// cleared on the object alone, a flag removed meanwhile is set again.
void PutBack(LPdfObject* inObject, bool inWasFree) {
    if (inObject->IsKeptLoaded() == !inWasFree)
        return;
    LPdfObject::SetKeepLoaded(inObject, inWasFree);
}

} // namespace

StPdfKeepLoaded::StPdfKeepLoaded(LPdfObject* inObject, bool inAlsoHolder)
    : mObject(inObject), mAlsoHolder(inAlsoHolder) {
    if (!mObject)
        return;
    mObjectWasFree = !mObject->IsKeptLoaded();
    if (mAlsoHolder && mObject->GetHolder()) {
        mHolder = mObject->GetHolder();
        mHolderWasFree = !mHolder->IsKeptLoaded();
    }
    if (mObjectWasFree)
        LPdfObject::SetKeepLoaded(mObject, false);
}

StPdfKeepLoaded::~StPdfKeepLoaded() {
    if (!mObject)
        return;
    PutBack(mObject, mObjectWasFree);
    if (mAlsoHolder && mHolder)
        PutBack(mHolder, mHolderWasFree);
}
