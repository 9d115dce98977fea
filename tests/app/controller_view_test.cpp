// Controller/view pairs are torn down whole whichever side goes first, and
// a controller that its view does not own outlives the view.
#include "app/ControllerTemplate.h"

#include <gtest/gtest.h>

namespace {

struct Counts {
    int controllers = 0;
    int views = 0;
};

class PairController;

class PairInterface : public InterfaceTemplate<PairController, PairInterface> {
  public:
    virtual int answer() = 0;
};

class PairController : public ControllerTemplate<PairInterface> {
  public:
    PairController(Counts& counts, bool owned) : mCounts(counts), mOwned(owned) {}
    ~PairController() override { ++mCounts.controllers; }
    bool ownedByView() const override { return mOwned; }

  private:
    Counts& mCounts;
    bool mOwned;
};

// A view whose toolkit part comes first, so the interface part lies at an
// offset inside the object, as in the program's windows.
struct ToolkitBase {
    virtual ~ToolkitBase() = default;
    char widgetState[24] = {};
};

class PairView : public ToolkitBase, public PairInterface {
  public:
    explicit PairView(Counts& counts) : mCounts(counts) {}
    ~PairView() override { ++mCounts.views; }
    int answer() override { return 42; }

  private:
    Counts& mCounts;
};

struct Pair {
    PairController* controller;
    PairView* view;
};

Pair makePair(Counts& counts, bool owned) {
    Pair pair{new PairController(counts, owned), new PairView(counts)};
    bindControllerAndView<PairController, PairInterface>(*pair.controller, *pair.view);
    return pair;
}

struct TeardownCase {
    const char* name;
    bool ownedByView;
    bool deleteViewFirst;
    int controllersAfterFirst;
    int viewsAfterFirst;
};

TEST(ControllerView, TeardownInEitherOrder) {
    const TeardownCase cases[] = {
        {"owned pair, controller first", true, false, 1, 1},
        {"owned pair, view first", true, true, 1, 1},
        {"un-owned pair, controller first", false, false, 1, 1},
        {"un-owned pair, view first", false, true, 0, 1},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        Counts counts;
        Pair pair = makePair(counts, c.ownedByView);
        EXPECT_EQ(pair.controller->view->answer(), 42);
        if (c.deleteViewFirst)
            delete static_cast<PairInterface*>(pair.view);
        else
            delete pair.controller;
        EXPECT_EQ(counts.controllers, c.controllersAfterFirst);
        EXPECT_EQ(counts.views, c.viewsAfterFirst);
        if (counts.controllers == 0) {
            // The controller lives on, unbound; it goes alone later.
            EXPECT_EQ(pair.controller->view, nullptr);
            delete pair.controller;
            EXPECT_EQ(counts.controllers, 1);
            EXPECT_EQ(counts.views, 1);
        }
    }
}

TEST(ControllerView, UnownedControllerTakesANewView) {
    Counts counts;
    Pair pair = makePair(counts, false);
    delete pair.view;
    PairView* second = new PairView(counts);
    bindControllerAndView<PairController, PairInterface>(*pair.controller, *second);
    EXPECT_EQ(second->controller, pair.controller);
    delete pair.controller; // takes the second view with it
    EXPECT_EQ(counts.views, 2);
    EXPECT_EQ(counts.controllers, 1);
}

TEST(ControllerView, RebindingUnbindsTheOldPartner) {
    Counts counts;
    Pair pair = makePair(counts, false);
    PairView* other = new PairView(counts);
    bindControllerAndView<PairController, PairInterface>(*pair.controller, *other);
    EXPECT_EQ(pair.view->controller, nullptr);
    delete pair.view; // no longer bound: the controller keeps its new view
    EXPECT_EQ(pair.controller->view, other);
    delete pair.controller;
    EXPECT_EQ(counts.views, 2);
    EXPECT_EQ(counts.controllers, 1);
}

} // namespace
