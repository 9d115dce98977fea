// TPdfSharedValue: a value of a graphics state that copies of the state
// share. Setting it replaces the shared value instead of changing it, so a
// copy of a state (a q keeps one) costs the same however large the value
// is: a dash array, a colour of many components, a clipping path.
#pragma once

#include <cstddef>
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

    // Read access as to the value, for values that are containers.
    auto size() const { return Get().size(); }
    bool empty() const { return Get().empty(); }
    auto begin() const { return Get().begin(); }
    auto end() const { return Get().end(); }
    const auto& operator[](size_t inIndex) const { return Get()[inIndex]; }
    friend bool operator==(const TPdfSharedValue& inA, const TPdfSharedValue& inB) {
        return inA.mValue == inB.mValue || inA.Get() == inB.Get();
    }
    friend bool operator==(const TPdfSharedValue& inA, const T& inB) { return inA.Get() == inB; }

  private:
    std::shared_ptr<const T> mValue;
};
