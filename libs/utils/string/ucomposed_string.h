// Composed localisable texts: an English template with placeholders %0..%9
// and the values for them, each either plain text or another composed text.
// Producers store them in a record ("t" = template, "p0", "p1", ... = the
// non-empty arguments); consumers render them in the user's language,
// translating the template and the word-like plain values on the way.
#pragma once

#include "utils/string/ustring.h"

#include <functional>
#include <memory>
#include <vector>

class umessage;
class ucomposed_string;

// One value of a composed text. An argument added through ucomposed_string
// has exactly one of the two parts set. Copies are deep.
struct ucomposed_argument {
    std::unique_ptr<ustring> plain;
    std::unique_ptr<ucomposed_string> composed;

    ucomposed_argument() = default;
    ucomposed_argument(const ucomposed_argument& other);
    ucomposed_argument(ucomposed_argument&& other) noexcept = default;
    ucomposed_argument& operator=(const ucomposed_argument& other);
    ucomposed_argument& operator=(ucomposed_argument&& other) noexcept = default;
    ~ucomposed_argument();
};

class ucomposed_string {
  public:
    using translation_function = std::function<ustring(const ustring&)>;

    ustring text;                              // the template
    std::vector<ucomposed_argument> arguments; // argument N fills %N

    ucomposed_string() = default;
    explicit ucomposed_string(const ustring& template_text) : text(template_text) {}
    ucomposed_string(const ucomposed_string& other) = default; // deep
    ucomposed_string(ucomposed_string&& other) noexcept = default;
    ucomposed_string& operator=(const ucomposed_string& other) = default; // deep
    ucomposed_string& operator=(ucomposed_string&& other) noexcept = default;
    ~ucomposed_string() = default;

    static ucomposed_string ucomposed_string_copy(const ucomposed_string& other) { return other; }

    // Appends a plain argument holding a copy of value.
    void add_argument(const ustring& value);
    // Appends a deep copy of value; a value with an empty template is added
    // as an empty plain argument instead (its own arguments are dropped).
    void add_composed_argument(const ucomposed_string& value);

    // A list of any length: open, the values (plain arguments) joined by
    // separator, then close. A template addresses ten arguments at most
    // (%0..%9; "%10" is %1 followed by 0), so a list of more than ten values
    // puts runs of up to ten into nested composed arguments, as many levels
    // as needed; up to ten values give the flat template open%0sep%1..close.
    static ucomposed_string list(const ustring& open, const std::vector<ustring>& values,
                                 const ustring& separator, const ustring& close);

    bool equals(const ucomposed_string& other) const;
    bool operator==(const ucomposed_string& other) const { return equals(other); }
    static bool argument_equals(const ucomposed_argument& a, const ucomposed_argument& b);

    static ucomposed_argument copy_argument(const ucomposed_argument& source);
    // Deep assignment; assigning an argument to itself changes nothing.
    static void assign_argument(ucomposed_argument& target, const ucomposed_argument& source);
    static void destroy_argument(ucomposed_argument& argument);

    // Record form. Empty arguments are not stored, so the numbers count the
    // stored arguments only.
    void to_umessage(umessage& out) const;
    // Never fails: a null record, absent or mistyped fields give an empty
    // template or fewer arguments; reading stops at the first missing number.
    static ucomposed_string from_umessage(const umessage* record);

    // Fills every %N of the template with argument text N (the empty text
    // when there is none); inserted texts are not scanned again.
    static ustring expand(const ustring& template_text, const std::vector<ustring>& values);
    // False for numbers ("0123456789." only, the empty text included), for
    // quoted names, and for a quoted name followed by a parenthesised remark.
    static bool is_translatable(const ustring& value);
    // The text in the user's language: translatable parts pass through
    // translate, composed arguments render recursively, then expand.
    ustring render(const translation_function& translate) const;
    // The same for a receiver that holds the lookup (for example
    // ustring_load with one string table): text rendered through lookup.
    static ustring translate(const ucomposed_string& text, const translation_function& lookup) {
        return text.render(lookup);
    }
    // The problem text of a check-report record (its "desc"), in the user's
    // language.
    static ustring translated_text(const umessage& record);
};
