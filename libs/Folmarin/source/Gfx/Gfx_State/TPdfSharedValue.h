// TPdfSharedValue: a value of an edit state that copies of the state share.
// Setting it replaces the shared value instead of changing it, so a copy of
// a state (a q frame keeps one) costs the same however large the value is,
// a dash array or a colour of many components for instance.
#pragma once

#include <memory>
#include <utility>

template <class T> class TPdfSharedValue {
  public:
    TPdfSharedValue() = default;
    TPdfSharedValue(T inValue) { Set(std::move(inValue)); }

    const T& Get() const {
        static const T kEmpty{};
        return mValue ? *mValue : kEmpty;
    }
    operator const T&() const { return Get(); }
    void Set(T inValue) { mValue = std::make_shared<const T>(std::move(inValue)); }
    TPdfSharedValue& operator=(T inValue) {
        Set(std::move(inValue));
        return *this;
    }
    void clear() { mValue.reset(); }

  private:
    std::shared_ptr<const T> mValue;
};
