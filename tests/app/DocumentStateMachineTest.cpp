// The document's state changes: every change is stored and reported to the
// view; a change the job's normal flow does not make is logged once at INFO
// as "state machine error: a --> b".
#include "ScriptedDocumentView.h"
#include "app_test_support.h"

#include "app/TSDocument.h"
#include "utils/log/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::DocumentViewScope;
using apptest::LogCapture;

// The expected successors of each state, as the job's flow defines them
// (written out here independently of the program's table).
const std::map<int, std::vector<int>> kExpected = {
    {0, {1, 2, 4, 5, 6, 9}},
    {1, {3}},
    {2, {3}},
    {3, {}},
    {4, {9}},
    {5, {9, 3}},
    {6, {7, 9}},
    {7, {8, 9}},
    {8, {}},
    {9, {12, 10, 13, 14, 15, 4}},
    {10, {11, 9}},
    {11, {12, 15, 13, 14, 10}},
    {12, {9}},
    {13, {9}},
    {14, {15, 9}},
    {15, {16, 9, 17, 18}},
    {16, {13, 17, 18, 15}},
    {17, {15, 19, 17, 18}},
    {18, {15, 19, 17, 18}},
    {19, {}},
};

bool expected(int from, int to) {
    const auto row = kExpected.find(from);
    return row != kExpected.end() &&
           std::find(row->second.begin(), row->second.end(), to) != row->second.end();
}

std::string errorText(int from, int to) {
    return "state machine error: " + std::to_string(from) + " --> " + std::to_string(to);
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Every pair of states 0..19, and numbers outside that range on either
// side: the change is stored, the view hears of it exactly once, and it is
// logged exactly when the table does not expect it.
TEST(DocumentStateMachine, EveryChangeAgainstTheTable) {
    DocumentViewScope views;
    TSDocument document(nullptr);
    ASSERT_NE(views.last, nullptr);
    apptest::ScriptedDocumentView& view = *views.last;
    EXPECT_EQ(document.state(), 0);

    std::vector<int> numbers;
    for (int s = 0; s < 20; ++s)
        numbers.push_back(s);
    for (int outside : {-1, 20, 99})
        numbers.push_back(outside);

    LogCapture log;
    int unexpected = 0;
    for (int from : numbers) {
        for (int to : numbers) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            document.setState(from);
            ASSERT_EQ(document.state(), from);
            log.take();
            const std::size_t heard = view.states.size();

            document.setState(to);

            EXPECT_EQ(document.state(), to);
            ASSERT_EQ(view.states.size(), heard + 1);
            EXPECT_EQ(view.states.back(), to);
            const std::vector<std::string> lines = log.take();
            if (expected(from, to)) {
                EXPECT_TRUE(lines.empty()) << lines.front();
            } else {
                ++unexpected;
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_NE(lines[0].find("[INFO]"), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find("TSDocument.cpp:TSDocument::setState:"), std::string::npos)
                    << lines[0];
                EXPECT_TRUE(endsWith(lines[0], "] " + errorText(from, to))) << lines[0];
            }
        }
    }
    // 23 x 23 pairs, of which the table's 48 entries are expected.
    EXPECT_EQ(unexpected, 23 * 23 - 48);
    EXPECT_EQ(isExpectedDocumentTransition(17, 17), true);
    EXPECT_EQ(expectedDocumentSuccessors(19).size(), 0u);
    EXPECT_EQ(expectedDocumentSuccessors(-5).size(), 0u);
}

// The main paths of a job through the states log nothing.
TEST(DocumentStateMachine, MainPathsAreSilent) {
    const std::vector<std::vector<int>> paths = {
        {9, 15, 16, 17, 19},             // checked and accepted
        {9, 10, 11, 15, 16, 18, 18, 19}, // fixed and sent, with a second upload round
        {9, 14, 15, 16, 17, 17, 15, 9},  // copy declined, then a recheck
        {4, 9, 12, 9, 13, 9, 4},         // opened, checked, rechecked, job lost
        {5, 3},                          // ticket only, layout created
        {1, 3},
        {2, 3},
        {6, 7, 8}, // normalisation failed
        {6, 7, 9, 10, 9, 10, 11, 10, 11, 12},
    };
    DocumentViewScope views;
    LogCapture log;
    for (const std::vector<int>& path : paths) {
        TSDocument document(nullptr);
        for (int state : path)
            document.setState(state);
        EXPECT_EQ(document.state(), path.back());
        EXPECT_EQ(views.last->states, path);
    }
    const std::vector<std::string> lines = log.take();
    EXPECT_TRUE(lines.empty()) << lines.front();
}

// A document without a window (none was made for it) still changes its
// state and logs; no view is called.
TEST(DocumentStateMachine, DocumentWithoutViewStillChangesState) {
    TSDocument document(nullptr);
    ASSERT_EQ(document.view, nullptr);
    LogCapture log;
    document.setState(19);
    document.setState(9);
    EXPECT_EQ(document.state(), 9);
    const std::vector<std::string> lines = log.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(endsWith(lines[0], errorText(0, 19)));
    EXPECT_TRUE(endsWith(lines[1], errorText(19, 9)));
}
