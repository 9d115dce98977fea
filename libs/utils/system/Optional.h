// tsu::optional: one value of a record type or nothing. The value is always
// constructed (a default one while empty) and followed by the engaged flag;
// reading the value of an empty optional throws tsu::bad_optional_access.
#pragma once

#include <exception>
#include <utility>

namespace tsu {

class bad_optional_access : public std::exception {
  public:
    const char* what() const noexcept override { return "bad optional access"; }
};

template <class T> class optional {
  public:
    optional() = default;
    optional(const T& value)
        : m_value(value), m_engaged(true) {} // NOLINT: implicit like std::optional
    optional(T&& value) : m_value(std::move(value)), m_engaged(true) {} // NOLINT

    bool has_value() const noexcept { return m_engaged; }
    explicit operator bool() const noexcept { return m_engaged; }

    T& value() & {
        if (!m_engaged)
            throw bad_optional_access();
        return m_value;
    }
    const T& value() const& {
        if (!m_engaged)
            throw bad_optional_access();
        return m_value;
    }
    T&& value() && {
        if (!m_engaged)
            throw bad_optional_access();
        return std::move(m_value);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U> T value_or(U&& fallback) const& {
        return m_engaged ? m_value : static_cast<T>(std::forward<U>(fallback));
    }

    optional& operator=(const T& value) {
        m_value = value;
        m_engaged = true;
        return *this;
    }
    optional& operator=(T&& value) {
        m_value = std::move(value);
        m_engaged = true;
        return *this;
    }
    template <class... Args> T& emplace(Args&&... args) {
        m_value = T(std::forward<Args>(args)...);
        m_engaged = true;
        return m_value;
    }
    void reset() {
        m_value = T();
        m_engaged = false;
    }

  private:
    T m_value{};
    bool m_engaged = false;
};

} // namespace tsu
