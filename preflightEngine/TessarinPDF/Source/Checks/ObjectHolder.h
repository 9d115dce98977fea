// Holders through which a problem record points at the analysis-model
// objects a finding concerns. A holder is a type-erased, non-owning pointer:
// the model owns the objects and outlives the problem list of its run, so a
// holder never frees what it holds. The object's address is its identity.
#pragma once

#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace any_ptr {

class AbstractPtrHolder {
  public:
    virtual ~AbstractPtrHolder() = default;
    virtual std::unique_ptr<AbstractPtrHolder> clone() const = 0;
    // The held object's address: its identity.
    virtual uintptr_t address() const = 0;
    virtual const std::type_info& type() const = 0;
    // The number the analysis model gave the object (written as "id").
    virtual int32_t number() const = 0;
};

// Exists for BPageItem, BImageItem, BFont, BColour and BColourSpace.
template <class T> class PtrHolder final : public AbstractPtrHolder {
  public:
    explicit PtrHolder(T* object) : mObject(object) {}
    std::unique_ptr<AbstractPtrHolder> clone() const override {
        return std::make_unique<PtrHolder>(mObject);
    }
    uintptr_t address() const override { return reinterpret_cast<uintptr_t>(mObject); }
    const std::type_info& type() const override { return typeid(T); }
    int32_t number() const override;
    T* get() const { return mObject; }

  private:
    T* mObject;
};

template <class T> int32_t PtrHolder<T>::number() const {
    return mObject ? mObject->number : -1;
}
// An image is known in reports by its image number.
template <> inline int32_t PtrHolder<BImageItem>::number() const {
    return mObject ? mObject->imageNumber : -1;
}

// A holder of the object's own type.
template <class T> std::unique_ptr<AbstractPtrHolder> MakeHolder(T* object) {
    return std::make_unique<PtrHolder<T>>(object);
}

} // namespace any_ptr
