// The preference entries: their text forms, read and written without the
// process locale, their stored forms and their copies between objects.

#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/TicketSettingsInternal.h"

#include "utils/file/UFileSpecCore.h"
#include "utils/file/UserSettings.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

// ---- Text forms ------------------------------------------------------------

namespace {

// The position of the first character of s that is no blank (space, tab,
// line end), from which the leading numbers are read.
std::size_t firstNonBlank(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    return i;
}

// The leading decimal number of a text (blanks before it skipped, an
// optional sign), saturated to 64 bits; 0 when there is none.
long long leadingInteger(const ustring& text) {
    const std::string& s = text.str();
    std::size_t i = firstNonBlank(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const unsigned digit = static_cast<unsigned>(s[i] - '0');
        // True exactly when magnitude * 10 + digit would pass the largest 64-bit value. Testing
        // before the multiplication keeps a wrap from going unnoticed.
        if (magnitude > (~0ULL - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // Wrap like a machine integer would, then the callers keep their low
    // bits; a saturated value keeps the result stable for huge texts.
    if (overflow)
        magnitude = ~0ULL;
    // The sign is applied in unsigned arithmetic, where wrapping is defined: a magnitude of 5
    // becomes 2^64 - 5, which converts to -5.
    return negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
}

double leadingReal(const ustring& text) {
    const std::string& s = text.str();
    std::size_t i = firstNonBlank(s);
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here. It
    // also ignores the locale, so the decimal separator is a point everywhere.
    if (i < s.size() && s[i] == '+')
        ++i;
    double value = 0;
    const auto [end, error] =
        std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
    // A number outside the range of a double, such as "1e400", counts as 0 and not as infinity.
    if (error == std::errc::result_out_of_range)
        return 0;
    if (error != std::errc() || end == s.data() + i)
        return 0;
    return value;
}

// Two decimals, halves rounded away from zero, then trailing zeros and a
// trailing point removed; zero is "0".
ustring realText(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? ustring("0") : ustring(value > 0 ? "1e308" : "-1e308");
    char buffer[400];
    std::string text;
    if (std::fabs(value) < 1e15) {
        // The limit of 1e15 keeps the cents within 1e17, well inside a long long. 2.5 gives 250
        // cents, whole part 2 and fraction 50, hence "2.5"; -0.05 gives -5 and "-0.05". 0.004
        // rounds to 0 cents and leaves early, so "-0" never appears.
        const long long cents = std::llround(value * 100.0);
        if (cents == 0)
            return "0";
        const unsigned long long magnitude =
            cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : cents;
        text = std::to_string(magnitude / 100);
        const unsigned fraction = static_cast<unsigned>(magnitude % 100);
        if (fraction != 0) {
            text += '.';
            text += static_cast<char>('0' + fraction / 10);
            if (fraction % 10 != 0)
                text += static_cast<char>('0' + fraction % 10);
        }
        if (cents < 0)
            text.insert(text.begin(), '-');
    } else {
        // The largest double has 309 digits before the point, so the buffer has room for sign,
        // point and decimals. The two fixed decimals guarantee a point, which stops the trimming
        // before it reaches zeros of the whole part.
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
        text.assign(buffer, result.ptr);
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    return ustring(text.c_str());
}

// Lowers ASCII letters by hand to stay independent of the process locale. "Yes" is true; blanks
// are not trimmed, so " true" is false.
bool flagFromText(const ustring& text) {
    std::string lower = text.str();
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "true" || lower == "yes" || lower == "1";
}

// The stored bytes up to the first zero byte.
ustring upToZero(const ustring& text) {
    const std::size_t zero = text.str().find('\0');
    return zero == std::string::npos ? text : ustring(text.str().substr(0, zero).c_str());
}

// A text that yields no path is kept as it was given instead of being lost.
ustring absolutePathText(const ustring& text) {
    if (text.empty())
        return text;
    const UFileSpecCore path = UFileSpecCore::from_absolute(text);
    return path.path().empty() ? text : path.path();
}

// There is no general body: a new value type needs its own specialisation here and of toText, and
// an instantiation of OnePref below.
template <class T> T fromText(const ustring& text);
template <> bool fromText<bool>(const ustring& text) {
    return flagFromText(text);
}
template <> short fromText<short>(const ustring& text) {
    // Only the low 16 bits are kept: "70000" gives 4464 and "40000" gives -25536.
    return static_cast<short>(static_cast<std::uint16_t>(leadingInteger(text) & 0xFFFF));
}
template <> int fromText<int>(const ustring& text) {
    // Keeps the low 32 bits, so "4294967295" gives -1.
    return static_cast<int>(static_cast<std::uint32_t>(leadingInteger(text) & 0xFFFFFFFFLL));
}
template <> double fromText<double>(const ustring& text) {
    return leadingReal(text);
}
template <> ustring fromText<ustring>(const ustring& text) {
    return text;
}

template <class T> ustring toText(const T& value);
template <> ustring toText<bool>(const bool& value) {
    return value ? "true" : "false";
}
template <> ustring toText<short>(const short& value) {
    return ustring(std::to_string(value).c_str());
}
template <> ustring toText<int>(const int& value) {
    return ustring(std::to_string(value).c_str());
}
template <> ustring toText<double>(const double& value) {
    return realText(value);
}
template <> ustring toText<ustring>(const ustring& value) {
    return value;
}

template <class T> bool sameValue(const T& a, const T& b) {
    return a == b;
}
template <> bool sameValue<double>(const double& a, const double& b) {
    return a == b; // a NaN is never the same
}

constexpr const char* kMask = "********";

// Takes the value of an entry of the same class, announced; whether it
// changed.
template <class Entry> bool copySameKind(Entry& entry, const OnePrefAbstract& other) {
    const auto* same = dynamic_cast<const Entry*>(&other);
    if (same == nullptr || same->value == entry.value)
        return false;
    // The value is stored before the announcement, because without an announcer the handlers can
    // run before notifyChanged returns and must find the new value.
    entry.value = same->value;
    entry.notifyChanged();
    return true;
}

} // namespace

// ---- Entries ---------------------------------------------------------------

OnePrefAbstract::OnePrefAbstract(TSPreferences& owner, const char* key, bool listed)
    : key(key), owner(&owner), listed(listed) {
    // The owner receives the pointer while the derived part of the entry is not yet constructed,
    // so registration must not rely on the entry's overridden methods.
    owner.registerEntry(this);
}

OnePrefAbstract::~OnePrefAbstract() = default;

// The owner ignores this unless it is the global object. It queues keys in a set, so several
// changes of one entry before a batch goes out are announced once.
void OnePrefAbstract::notifyChanged() {
    owner->prefChanged_(key);
}

template <class T> void OnePref<T>::resetToDefault() {
    // Compared before the assignment, so an entry already at its default stays silent. A NaN never
    // equals itself and is announced at each reset.
    const bool changed = !sameValue(value, defaultValue);
    value = defaultValue;
    if (changed)
        notifyChanged();
}

// Sets the value without announcing it, unlike setAndNotify. A text without a leading number makes
// a numeric entry 0, not its default.
template <class T> void OnePref<T>::setFromString(const ustring& text) {
    value = fromText<T>(text);
}

template <class T> void OnePref<T>::loadFromRegistry(const UserSettings& settings) {
    // Passed as the fallback, this marker tells an absent key from one stored as an empty text.
    // Only the absent key takes the default; an empty text makes a number 0.
    const ustring missing("\x01");
    const ustring stored = settings.get_string(key, missing);
    if (stored == missing) {
        value = defaultValue;
        return;
    }
    // Stricter than setFromString: only "true", the form that toText writes, loads as true.
    if constexpr (std::is_same_v<T, bool>)
        value = stored == "true";
    else
        value = fromText<T>(upToZero(stored));
}

template <class T> void OnePref<T>::saveToRegistry(UserSettings& settings) const {
    settings.set_string(key, storedText());
}

template <class T> bool OnePref<T>::copyFrom(const OnePrefAbstract& other) {
    const auto* same = dynamic_cast<const OnePref<T>*>(&other);
    // The cast also accepts classes derived from OnePref<T>; the typeid test then demands exactly
    // the same class, so entries of different kinds never exchange values merely because they
    // share a value type.
    if (same == nullptr || typeid(*same) != typeid(*this))
        return false;
    if (sameValue(value, same->value))
        return false;
    value = same->value;
    notifyChanged();
    return true;
}

template <class T> void OnePref<T>::print(std::ostream& out) const {
    if (secret) {
        // The mask has a fixed length and so does not show that of the value; an empty secret
        // prints nothing.
        out << (text().empty() ? "" : kMask);
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        out << (value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, double>) {
        // The stream's default of six significant digits applies, so 1234567 prints as 1.23457e+06
        // while text() gives "1234567". The classic locale keeps the decimal point.
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << value;
        out << text.str();
    } else {
        out << toText<T>(value).str();
    }
}

template <class T> ustring OnePref<T>::text() const {
    return toText<T>(value);
}

template <class T> ustring OnePref<T>::storedText() const {
    return toText<T>(value);
}

// Setting the value already held announces nothing, which also keeps a handler that sets the same
// value again from causing another batch.
template <class T> void OnePref<T>::setAndNotify(const T& newValue) {
    if (sameValue(value, newValue))
        return;
    value = newValue;
    notifyChanged();
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here.
template class OnePref<bool>;
template class OnePref<short>;
template class OnePref<int>;
template class OnePref<double>;
template class OnePref<ustring>;

void PortPref::setFromString(const ustring& text) {
    // A port above 32767 does not fit a short: 40000 is held as -25536. That is why print and text
    // go through port() and not through value.
    value = static_cast<short>(parsePortNumber(text.str()));
}

void PortPref::print(std::ostream& out) const {
    out << port();
}

ustring PortPref::text() const {
    return ustring(std::to_string(port()).c_str());
}

void PathPref::resetToDefault() {
    value = defaultValue; // a path resets without an announcement
}

void PathPref::setFromString(const ustring& text) {
    value = absolutePathText(text);
}

void PathPref::loadFromRegistry(const UserSettings& settings) {
    const ustring missing("\x01");
    const ustring stored = settings.get_string(key, missing);
    // The default is taken as it stands; only a stored text is cut at a zero byte and made
    // absolute.
    value = stored == missing ? defaultValue : absolutePathText(upToZero(stored));
}

bool PathPref::copyFrom(const OnePrefAbstract& other) {
    return copySameKind(*this, other);
}

UFileSpecCore PathPref::path() const {
    return value.empty() ? UFileSpecCore() : UFileSpecCore(value);
}

bool LocalProfileNamePref::copyFrom(const OnePrefAbstract& other) {
    return copySameKind(*this, other);
}

ustring LocalProfileNamePref::effectiveName() const {
    // ":Default" is a marker, not a profile name. It is resolved at each call, so a changed
    // configuration takes effect without touching the entry.
    if (value != ":Default")
        return value;
    return preferencesinternal::configuredDefaultProfile();
}
