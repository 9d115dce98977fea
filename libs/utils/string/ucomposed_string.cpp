/*
 * Builds, copies, compares, stores and renders a tree of texts, in which a node is a template with
 * numbered arguments and an argument is a plain text or another node. Copying, comparison, the
 * record form and rendering walk that tree by recursion. Copying a node copies its argument
 * vector, whose elements call back into the static helpers here, so a copy shares nothing with its
 * source. The record writer and reader depend on the same unbroken field numbering. Rendering
 * works from the leaves up, and a template is filled only after it has been translated.
 */
#include "utils/string/ucomposed_string.h"
#include "utils/system/ProblemText.h"

#include "utils/record/umessage.h"

#include <algorithm>

namespace {

// The writer and the reader both take their names from here, so the two stay in step: 3 gives
// "p3".
ustring field_name(uint64_t n) {
    return ustring("p%0").arg_uint64(n);
}

} // namespace

// ------------------------------------------------------------ arguments

ucomposed_argument::ucomposed_argument(const ucomposed_argument& other) {
    // Both parts of the new object start out null, so the assignment has nothing to release here.
    ucomposed_string::assign_argument(*this, other);
}

ucomposed_argument& ucomposed_argument::operator=(const ucomposed_argument& other) {
    ucomposed_string::assign_argument(*this, other);
    return *this;
}

// Defined here because the header declares the argument before ucomposed_string is complete, and
// unique_ptr needs the complete type to delete it.
ucomposed_argument::~ucomposed_argument() = default;

ucomposed_argument ucomposed_string::copy_argument(const ucomposed_argument& source) {
    ucomposed_argument copy;
    if (source.plain)
        copy.plain = std::make_unique<ustring>(*source.plain);
    if (source.composed)
        copy.composed = std::make_unique<ucomposed_string>(*source.composed);
    return copy;
}

void ucomposed_string::assign_argument(ucomposed_argument& target,
                                       const ucomposed_argument& source) {
    if (&target == &source)
        return;
    // Copy first: the source may be owned by the target's nested text.
    ucomposed_argument copy = copy_argument(source);
    // The moves release the target's old parts. With target = target.composed->arguments[0] that
    // also destroys the source, so it must not be read from here on.
    target.plain = std::move(copy.plain);
    target.composed = std::move(copy.composed);
}

void ucomposed_string::destroy_argument(ucomposed_argument& argument) {
    // The argument keeps its place in any vector that holds it, with neither part set;
    // argument_equals treats two such arguments as equal.
    argument.plain.reset();
    argument.composed.reset();
}

// ------------------------------------------------------------ building

void ucomposed_string::add_argument(const ustring& value) {
    ucomposed_argument a;
    a.plain = std::make_unique<ustring>(value);
    arguments.push_back(std::move(a));
}

void ucomposed_string::add_composed_argument(const ucomposed_string& value) {
    // The empty argument still takes up a number, so the arguments added after it keep matching
    // their placeholders.
    if (value.text.empty()) {
        add_argument(ustring());
        return;
    }
    ucomposed_argument a;
    // The copy is complete before the vector grows, so a text can even be added to itself.
    a.composed = std::make_unique<ucomposed_string>(value);
    arguments.push_back(std::move(a));
}

namespace {

// Arguments one template can address: %0 to %9.
constexpr std::size_t kTemplateArguments = 10;

// The count must not exceed ten, since each number is written as one digit. With "(", 3, ", " and
// ")" the result is "(%0, %1, %2)". The open, separator and close texts become part of the
// template, so a '%' followed by a digit in them would act as a placeholder.
ustring list_template(const ustring& open, std::size_t count, const ustring& separator,
                      const ustring& close) {
    ustring result(open);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            result += separator;
        result.push_back('%');
        result.push_back(static_cast<char>('0' + i));
    }
    result += close;
    return result;
}

} // namespace

ucomposed_string ucomposed_string::list(const ustring& open, const std::vector<ustring>& values,
                                        const ustring& separator, const ustring& close) {
    std::vector<ucomposed_argument> level;
    level.reserve(values.size());
    for (const ustring& value : values) {
        ucomposed_argument a;
        a.plain = std::make_unique<ustring>(value);
        level.push_back(std::move(a));
    }
    // Each pass groups runs of ten into one argument: the depth grows with
    // the logarithm of the count, the rendered text is the same flat list.
    while (level.size() > kTemplateArguments) {
        // For 101 values the first pass leaves 11 arguments, ten runs and one single value; the
        // second leaves 2, a run of ten runs and that same value. The order never changes.
        std::vector<ucomposed_argument> next;
        next.reserve((level.size() + kTemplateArguments - 1) / kTemplateArguments);
        for (std::size_t begin = 0; begin < level.size(); begin += kTemplateArguments) {
            const std::size_t count = std::min(kTemplateArguments, level.size() - begin);
            // A leftover single argument moves up as it is; wrapping it would only add a level
            // with the template "%0".
            if (count == 1) {
                next.push_back(std::move(level[begin]));
                continue;
            }
            // Runs get no open or close text. The level above puts the separator between runs, so
            // each boundary has exactly one.
            auto run = std::make_unique<ucomposed_string>(
                list_template(ustring(), count, separator, ustring()));
            run->arguments.reserve(count);
            for (std::size_t i = begin; i < begin + count; ++i)
                run->arguments.push_back(std::move(level[i]));
            ucomposed_argument a;
            a.composed = std::move(run);
            next.push_back(std::move(a));
        }
        level = std::move(next);
    }
    // At most ten arguments are left here. No values at all give open followed directly by close,
    // without arguments.
    ucomposed_string result(list_template(open, level.size(), separator, close));
    result.arguments = std::move(level);
    return result;
}

// ------------------------------------------------------------ comparison

bool ucomposed_string::equals(const ucomposed_string& other) const {
    // Compares the structure, not the rendered text: two trees that render alike but are nested
    // differently are unequal.
    if (!text.equals(other.text) || arguments.size() != other.arguments.size())
        return false;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (!argument_equals(arguments[i], other.arguments[i]))
            return false;
    return true;
}

bool ucomposed_string::argument_equals(const ucomposed_argument& a, const ucomposed_argument& b) {
    if (!a.plain && !b.plain) {
        if (a.composed.get() == b.composed.get())
            return true; // both null, or the same object
        if (!a.composed || !b.composed)
            return false;
        return a.composed->equals(*b.composed);
    }
    if (a.plain && b.plain)
        return a.plain->equals(*b.plain);
    // One argument is plain and the other is not, which counts as different whatever they would
    // render to.
    return false;
}

// ------------------------------------------------------------ record form

void ucomposed_string::to_umessage(umessage& out) const {
    using namespace umessage_details;
    out.clear();
    out.append<ustring>("t", type_string, text);
    uint64_t i = 0;
    for (const ucomposed_argument& a : arguments) {
        if (a.plain && !a.plain->empty()) {
            // The number advances only when a field is written. This leaves no gaps, and
            // from_umessage stops at the first gap.
            out.append<ustring>(field_name(i++), type_string, *a.plain);
        } else if (a.composed && !a.composed->text.empty()) {
            auto nested = std::make_shared<umessage>();
            a.composed->to_umessage(*nested);
            out.append<umessage>(field_name(i++), type_message, nested);
        }
    }
}

ucomposed_string ucomposed_string::from_umessage(const umessage* record) {
    ucomposed_string result;
    if (!record)
        return result;
    record->get_string("t", 0, result.text);
    for (uint64_t n = 0;; ++n) {
        const ustring name = field_name(n);
        if (!record->has_field(name))
            break;
        ustring plain;
        std::shared_ptr<umessage> nested;
        // A field that is neither a string nor a message adds no argument, but the loop still goes
        // on to the next number.
        if (record->get_string(name, 0, plain)) {
            result.add_argument(plain);
        } else if (record->get_message_ptr(name, 0, nested) && nested) {
            // Built directly, not through add_composed_argument, so a nested record with an empty
            // template stays a composed argument.
            ucomposed_argument a;
            a.composed = std::make_unique<ucomposed_string>(from_umessage(nested.get()));
            result.arguments.push_back(std::move(a));
        }
    }
    return result;
}

// ------------------------------------------------------------ rendering

ustring ucomposed_string::expand(const ustring& template_text, const std::vector<ustring>& values) {
    ustring result(template_text);
    std::size_t pos = 0;
    // A placeholder needs two bytes, so a '%' at the very end stays as text.
    while (!result.empty() && pos + 1 < result.size()) {
        const unsigned char next = static_cast<unsigned char>(result[pos + 1]);
        if (result[pos] == '%' && next < 0x7F && next >= '0' && next <= '9') {
            const std::size_t n = next - '0';
            const ustring value = n < values.size() ? values[n] : ustring();
            result.replace_range(pos, 2, value);
            // Stepping over the inserted text keeps its own placeholders literal: "%1: %0" with
            // the values "a" and "%1" gives "%1: a".
            pos += value.size();
        } else {
            ++pos;
        }
    }
    return result;
}

bool ucomposed_string::is_translatable(const ustring& value) {
    const std::string_view v = value.view();
    // Also true for the empty text, as there is no other byte to find. "1.2.3" is left alone,
    // while "-5" counts as translatable because of its sign.
    if (v.find_first_not_of("0123456789.") == std::string_view::npos)
        return false;
    // The size test keeps a lone quote from serving as both the opening and the closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return false;
    // Matches texts such as "A" (B), quotes included, which at 7 bytes is the shortest with a name
    // and a remark of one byte each.
    if (v.size() > 6 && v.front() == '"' && v.back() == ')' &&
        v.find("\" (") != std::string_view::npos)
        return false;
    return true;
}

ustring ucomposed_string::render(const translation_function& translate_fn) const {
    // No function: the texts are shown as they are.
    auto translate = [&translate_fn](const ustring& s) {
        // Calling an empty std::function would throw, hence the test.
        return translate_fn ? translate_fn(s) : s;
    };
    std::vector<ustring> values;
    values.reserve(arguments.size());
    for (const ucomposed_argument& a : arguments) {
        if (a.plain)
            values.push_back(is_translatable(*a.plain) ? translate(*a.plain) : *a.plain);
        else if (a.composed)
            values.push_back(a.composed->render(translate_fn));
    }
    // The template is looked up with its placeholders still in it, so a translation may put them
    // in another order.
    return expand(is_translatable(text) ? translate(text) : text, values);
}

ustring ucomposed_string::translated_text(const umessage& record) {
    return problem_translated_text(record);
}
