/*
 * Replaces fields of a placed item by erasing the name before adding to it, because adding alone
 * puts a further value beside the old ones.
 */
#include "plugins/PlacedItemFields.h"

#include <algorithm>
#include <climits>

namespace placeditem {

using umessage_details::type_bool;
using umessage_details::type_double;
using umessage_details::type_int;

void setString(umessage& item, const ustring& name, const ustring& value) {
    item.erase(name);
    item.add_string(name, value);
}
void setBool(umessage& item, const ustring& name, bool value) {
    item.erase(name);
    item.append<bool>(name, type_bool, value);
}
void setInt(umessage& item, const ustring& name, std::int32_t value) {
    item.erase(name);
    item.append<int>(name, type_int, value);
}
void setSize(umessage& item, std::int64_t width, std::int64_t height) {
    // Without the clamp a width of 3000000000 would turn negative in the cast; with it the item
    // gets 2147483647.
    auto clamp = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    item.erase("originalSize");
    item.append<int>("originalSize", type_int, clamp(width));
    item.append<int>("originalSize", type_int, clamp(height));
}
void setResolution(umessage& item, double x, double y) {
    item.erase("originalRes");
    item.append<double>("originalRes", type_double, x);
    item.append<double>("originalRes", type_double, y);
}
void addKnowables(umessage& item, std::int32_t bits) {
    // Bits already set survive: an item holding 4 that is given 19 ends at 23, and a missing field
    // counts as 0.
    setInt(item, "knowables", item.int_or("knowables", 0, 0) | bits);
}

} // namespace placeditem
