/*
 * Checks that access to an empty tsu::optional throws instead of being undefined, and that a value
 * can be read, replaced and released.
 */
#include "utils/system/Optional.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Record {
    std::string name;
    int count = 0;
};

TEST(TsuOptional, EmptyValueThrowsBadOptionalAccess) {
    tsu::optional<Record> empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_THROW(empty.value(), tsu::bad_optional_access);
    // Unlike std::optional, the arrow operator is checked too.
    EXPECT_THROW((void)empty->count, tsu::bad_optional_access);
    try {
        // The const reference makes this call the const form of value().
        const tsu::optional<Record>& view = empty;
        (void)view.value();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // Catching std::exception also shows that bad_optional_access derives from it.
        EXPECT_STREQ(e.what(), "bad optional access");
    }
    EXPECT_EQ(empty.value_or(Record{"fallback", 1}).name, "fallback");
}

TEST(TsuOptional, HoldsAndReleasesAValue) {
    tsu::optional<Record> value = Record{"page", 3};
    ASSERT_TRUE(value);
    EXPECT_EQ(value->name, "page");
    EXPECT_EQ(value.value_or(Record{"other", 0}).count, 3);
    value.emplace(Record{"ink", 4});
    EXPECT_EQ((*value).count, 4);
    value.reset();
    EXPECT_FALSE(value);
    EXPECT_THROW(value.value(), tsu::bad_optional_access);
}

} // namespace
