// The test binaries' entry, unless a binary has a main of its own: a child
// started by childbody::Start runs its body and ends; otherwise the tests
// run.
#include "child_body.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    childbody::EnterIfAsked(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
