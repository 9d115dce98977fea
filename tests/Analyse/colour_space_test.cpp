// Colour-space records and lists: equality, ink questions, names, report
// entries, interning.
#include "Analyse/BColourSpace.h"
#include "Analyse/ColourSpaceList.h"
#include "log_sink_guard.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks single colour-space records first (family codes, equality with its hash, ink questions,
// composed names, report entries) and then the list that interns them, which leans on the same
// equality to tell a new space from one it already holds. The helpers hand out records held by
// shared_ptr, while the links between records are set from raw pointers, so a linked record has to
// stay in a local variable for as long as the record pointing to it is in use. Ink amounts are
// integers in which kFullInk means 100 %, so 910000 is 91 %.
std::shared_ptr<BColourSpace> Space(uint32_t inFamily) {
    auto space = NewColourSpaceRecord();
    space->SetFamily(inFamily);
    return space;
}

// inAlternate is stored as a plain pointer and may be null, as the name test for "Spot Red" does.
// inValues holds one amount per component of the alternate space, four for DeviceCMYK, and stays
// empty where a test does not care about it.
std::shared_ptr<BColourSpace> Separation(const char* inName, BColourSpace* inAlternate,
                                         InkValueVector inValues = {}) {
    auto space = Space(BFamily::Separation);
    space->colourantName = inName;
    space->alternate = inAlternate;
    space->alternateInkValues = std::move(inValues);
    return space;
}

// Fills the placeholders with an identity translator, so the expected strings do not depend on a
// language table.
ustring Expanded(const ucomposed_string& inText) {
    return inText.render([](const ustring& s) { return s; });
}

// A count of 0 is expected where the name alone does not settle the number, as with ICCBased and
// DeviceN. The last row shows that names match by case: "devicegray" gives family 0.
TEST(BColourSpace, FamiliesAndComponentCounts) {
    struct Case {
        const char* name;
        uint32_t family;
        int32_t count;
    } const cases[] = {{"DeviceGray", 1, 1}, {"DeviceRGB", 2, 3}, {"DeviceCMYK", 3, 4},
                       {"CalGray", 4, 1},    {"CalRGB", 5, 3},    {"Lab", 6, 3},
                       {"ICCBased", 7, 0},   {"Indexed", 8, 0},   {"Separation", 9, 1},
                       {"DeviceN", 10, 0},   {"Pattern", 11, 0},  {"devicegray", 0, 0}};
    for (const auto& c : cases) {
        // A fresh record per row, so a family or count left by the row before cannot make this one
        // pass.
        BColourSpace space;
        space.SetFamilyFromName(c.name);
        EXPECT_EQ(space.family, c.family) << c.name;
        EXPECT_EQ(space.componentCount, c.count) << c.name;
    }
    // Model codes are their own: Separation is 9 here, whatever the library
    // calls it.
    EXPECT_EQ(BFamily::FromPdfName("Separation"), 9u);
    // Starts at a value neither call is expected to give, so both 4 and -1 must have been written
    // by ProcessPlateIndex().
    int32_t plate = 0;
    EXPECT_TRUE(ProcessPlateIndex("All", plate));
    EXPECT_EQ(plate, 4);
    // The lookup is case-sensitive, and a miss overwrites the 4 from the call before with -1
    // instead of leaving a stale index behind.
    EXPECT_FALSE(ProcessPlateIndex("black", plate));
    EXPECT_EQ(plate, -1);
    EXPECT_TRUE(IsNoneName("None"));
}

// Equality goes by content and follows the links. The two CMYK records are separate objects, so a
// and b can be equal only if their alternates are compared by what they hold and not by address.
TEST(BColourSpace, Equality) {
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto cmyk2 = Space(BFamily::DeviceCMYK);
    auto a = Separation("Spot", cmyk.get(), {0, 910000, 760000, 0});
    auto b = Separation("Spot", cmyk2.get(), {0, 910000, 760000, 0});
    auto c = Separation("Spot", cmyk.get(), {0, 900000, 760000, 0});
    EXPECT_TRUE(a->IsEqual(*b));
    EXPECT_EQ(a->EqualityHash(), b->EqualityHash());
    EXPECT_FALSE(a->IsEqual(*c)); // different alternate ink values
    // Changes bookkeeping fields on one side only. If equality looked at them, a space would stop
    // matching its list entry as soon as it was numbered or counted.
    b->number = 7;
    b->useCount = 3;
    b->componentCount = 9;
    EXPECT_TRUE(a->IsEqual(*b)); // numbers and counts do not count

    auto icc1 = Space(BFamily::ICCBased);
    auto icc2 = Space(BFamily::ICCBased);
    icc1->base = cmyk.get();
    icc2->base = cmyk2.get();
    // One byte of the profile id is now the only difference, as the two bases are equal by
    // content.
    icc1->iccProfile.id[0] = 1;
    EXPECT_FALSE(icc1->IsEqual(*icc2));
    icc2->iccProfile.id[0] = 1;
    // The names differ on purpose. The hash has to ignore the name just as IsEqual() does, or two
    // equal records could hash apart and a lookup by hash would miss one.
    icc2->iccProfile.name = "another name";
    EXPECT_TRUE(icc1->IsEqual(*icc2));
    EXPECT_EQ(icc1->EqualityHash(), icc2->EqualityHash());

    // Same family as cmyk, which has no default link, so the comparison meets a set pointer
    // against a null one and has to answer false.
    auto withDefault = Space(BFamily::DeviceCMYK);
    withDefault->defaultSpace = icc1.get();
    EXPECT_FALSE(withDefault->IsEqual(*cmyk)); // a default link on one side only
}

// In the expected column 1 stands for one ink at full strength, 2 for one ink at part strength and
// 3 for cyan with black and for Lab. Both "All" and an ICC space without a base give 0.
TEST(BColourSpace, InkClass) {
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto all = Separation("All", cmyk.get());
    auto spot = Separation("Spot", cmyk.get());
    auto icc = Space(BFamily::ICCBased);
    // With this link the ICC space answers as its base does: 40 % black gives 2 for both. bareIcc
    // lacks the link and gives 0.
    icc->base = cmyk.get();
    auto bareIcc = Space(BFamily::ICCBased);
    auto lab = Space(BFamily::Lab);
    struct Case {
        const BColourSpace* space;
        // May be empty: for DeviceCMYK without components the expected answer is 1.
        InkValueVector components;
        int32_t expected;
    } const cases[] = {
        {cmyk.get(), {0, 0, 0, kFullInk}, 1},
        {cmyk.get(), {0, 0, 0, 400000}, 2},
        {cmyk.get(), {200000, 0, 0, kFullInk}, 3},
        {cmyk.get(), {}, 1},
        {icc.get(), {0, 0, 0, 400000}, 2},
        {bareIcc.get(), {1}, 0},
        {all.get(), {kFullInk}, 0},
        {spot.get(), {kFullInk}, 1},
        {spot.get(), {500000}, 2},
        {lab.get(), {0, 0, 0}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.space->InkClass(c.components), c.expected);
}

// WhatInksUsed() adds to the flags and spot names it is given, so each block starts with new ones.
// Without components it reports the inks the space can use, with components those the colour
// really has.
TEST(BColourSpace, WhatInksUsed) {
    auto cmyk = Space(BFamily::DeviceCMYK);
    {
        InksUsed flags;
        std::vector<ustring> spots;
        cmyk->WhatInksUsed(flags, spots);
        EXPECT_TRUE(flags.cyan && flags.magenta && flags.yellow && flags.black && flags.deviceCMYK);
    }
    {
        InksUsed flags;
        std::vector<ustring> spots;
        // Same space as in the block above, but the zero amounts now keep cyan, magenta and yellow
        // out of the answer.
        const InkValueVector black = InkValueVector::FromFour(0, 0, 0, kFullInk);
        cmyk->WhatInksUsed(flags, spots, &black);
        EXPECT_TRUE(flags.black);
        EXPECT_FALSE(flags.cyan || flags.magenta || flags.yellow);
    }
    {
        auto gray = Space(BFamily::DeviceGray);
        InksUsed flags;
        std::vector<ustring> spots;
        // Gray is additive, so kFullInk means white here and black must stay unset. The flag for
        // the family is set all the same.
        const InkValueVector white{kFullInk};
        gray->WhatInksUsed(flags, spots, &white);
        EXPECT_TRUE(flags.deviceGray);
        EXPECT_FALSE(flags.black);
    }
    {
        auto deviceN = Space(BFamily::DeviceN);
        // One process name and one spot name: "Cyan" has to set its process flag, while "Spot A"
        // goes to the list of spots.
        deviceN->colourants = {"Cyan", "Spot A"};
        auto spotA = Separation("Spot A", cmyk.get());
        InksUsed flags;
        std::vector<ustring> spots;
        deviceN->WhatInksUsed(flags, spots);
        // Passes the same flags and list again, which is why deviceN and separation are both set
        // below.
        spotA->WhatInksUsed(flags, spots); // the same name is noted once
        EXPECT_TRUE(flags.deviceN && flags.cyan && flags.spot && flags.separation);
        ASSERT_EQ(spots.size(), 1u);
        EXPECT_EQ(spots[0].str(), "Spot A");
        EXPECT_EQ(Expanded(deviceN->Name()).str(), "Duotone (Cyan,Spot A)");
    }
    {
        // "All" marks every plate, so it is reported as registration and must not show up as a
        // spot of that name.
        auto all = Separation("All", cmyk.get());
        InksUsed flags;
        std::vector<ustring> spots;
        all->WhatInksUsed(flags, spots);
        EXPECT_TRUE(flags.registration);
        EXPECT_FALSE(flags.spot);
        EXPECT_EQ(Expanded(all->Name()).str(), "Registration");
    }
    {
        // A record whose family was not set has family 0, which is how the unknown branch is
        // reached.
        BColourSpace unknown;
        InksUsed flags;
        std::vector<ustring> spots;
        // Declared before the guard, so the stream is destroyed after it and the log sink does not
        // point to a dead stream.
        std::ostringstream log;
        testsupport::LogSinkGuard guard(&log);
        unknown.WhatInksUsed(flags, spots);
        guard.restore();
        EXPECT_NE(log.str().find("TRB: Unknown colourspace family in WhatInksUsed()"),
                  std::string::npos);
        // The other questions accept the unknown family too, and answer 0 and an empty name.
        EXPECT_EQ(unknown.InkClass({}), 0);
        EXPECT_TRUE(unknown.Name().text.empty());
    }
}

TEST(BColourSpace, Names) {
    auto rgb = Space(BFamily::DeviceRGB);
    auto indexed = Space(BFamily::Indexed);
    indexed->base = rgb.get();
    EXPECT_EQ(Expanded(indexed->Name()).str(), "RGB Indexed");
    // The record gives a template and its arguments, not finished text, so word order and words
    // can be translated separately.
    EXPECT_EQ(indexed->Name().text.str(), "%0 %1");

    auto deviceN = Space(BFamily::DeviceN);
    deviceN->colourants = {"Spot A", "Black"};
    // The tone word is the first argument and the bracketed colourant list is a composed text of
    // its own in the second.
    const ucomposed_string name = deviceN->DeviceNName();
    EXPECT_EQ(Expanded(name).str(), "Duotone (Spot A,Black)");
    // Asserted, not just expected, because the next lines index the arguments and follow the
    // composed pointer.
    ASSERT_EQ(name.arguments.size(), 2u);
    ASSERT_TRUE(name.arguments[1].composed);
    EXPECT_EQ(name.arguments[1].composed->text.str(), "(%0,%1)");
    // More colourants than one template has placeholders: each once, in order.
    for (const size_t n : {10u, 11u, 12u, 32u}) {
        BColourSpace space;
        space.SetFamily(BFamily::DeviceN);
        std::string expected = "DeviceN (";
        for (size_t i = 0; i < n; ++i) {
            // The index makes each name unique, so a dropped, repeated or swapped colourant
            // changes the result. The letter wraps after Z: colourant 27 is "SpotB27".
            space.colourants.push_back(ustring::format("Spot%c%zu", char('A' + i % 26), i));
            expected += (i > 0 ? "," : "") + space.colourants.back().str();
        }
        expected += ")";
        EXPECT_EQ(Expanded(space.DeviceNName()).str(), expected) << n;
    }
    // Indexed by the number of colourants: 1 to 4 have a word of their own, while 0 and 5 fall
    // back to "DeviceN".
    const char* tones[] = {"DeviceN", "Monotone", "Duotone", "Tritone", "Quadtone", "DeviceN"};
    for (size_t n = 0; n <= 5; ++n) {
        BColourSpace space;
        space.SetFamily(BFamily::DeviceN);
        space.colourants.assign(n, ustring("X"));
        // Compares only the start of the name, cut to the length of the expected word, as the list
        // of colourants follows it.
        EXPECT_EQ(Expanded(space.DeviceNName()).str().substr(0, std::string(tones[n]).size()),
                  tones[n]);
    }
    auto icc = Space(BFamily::ICCBased);
    // Name() uses the profile name although the id is still all zero, whereas the report entry
    // leaves it out in that state.
    icc->iccProfile.name = "Coated";
    EXPECT_EQ(Expanded(icc->Name()).str(), "ICC \"Coated\"");
    auto spot = Separation("Spot Red", nullptr);
    EXPECT_EQ(Expanded(spot->Name()).str(), "Spot \"Spot Red\"");
}

// Linked spaces are written in two ways: nested in full as long as the linked record is unused and
// unnumbered, and as a plain number once it has a use count and a number.
TEST(BColourSpace, ToMessage) {
    auto rgb = Space(BFamily::DeviceRGB);
    auto indexed = Space(BFamily::Indexed);
    indexed->base = rgb.get();
    indexed->componentCount = 3;
    {
        umessage entry;
        indexed->ToMessage(entry);
        EXPECT_EQ(entry.string_value("family").str(), "Indexed");
        // The use count is still 0, so the field is left out and not written as false.
        EXPECT_FALSE(entry.has_field("used"));
        const umessage nested = entry.get_message("base");
        EXPECT_EQ(nested.string_value("family").str(), "DeviceRGB");
    }
    // Both fields are set before the second write, and "base" then holds the number 4 in place of
    // the nested message.
    rgb->useCount = 1;
    rgb->number = 4;
    {
        umessage entry;
        indexed->ToMessage(entry);
        EXPECT_EQ(entry.int_value("base"), 4);
    }
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto spot = Separation("Spot Red", cmyk.get(), {0, 910000, 760000, 0});
    spot->useCount = 2;
    {
        umessage entry;
        spot->ToMessage(entry);
        // Filled through the reference argument; starting at false, it shows that the field was
        // read and holds true.
        bool used = false;
        EXPECT_TRUE(entry.get_bool("used", 0, used) && used);
        EXPECT_EQ(entry.string_value("spot").str(), "Spot Red");
        double v = 0;
        ASSERT_TRUE(entry.get_double("altInkValues", 1, v));
        // The amount passes through a float on its way: 910000 becomes 0.91f, and widened to
        // double that is not equal to 0.91, so the expected value takes the same route.
        EXPECT_DOUBLE_EQ(v, static_cast<double>(0.91f));
        EXPECT_TRUE(entry.has_field("alt"));
    }
    {
        auto single = Separation("S", rgb.get(), {kFullInk});
        umessage entry;
        single->ToMessage(entry);
        uint64_t count = 0;
        ASSERT_TRUE(entry.value_count("altInkValues", count));
        EXPECT_EQ(count, 1u);
        // A second write into a new message must give an equal entry, so writing a report does not
        // change what the record reports.
        umessage copy;
        single->ToMessage(copy);
        EXPECT_EQ(entry, copy);
    }
    auto icc = Space(BFamily::ICCBased);
    icc->iccProfile.name = "named";
    {
        umessage entry;
        icc->ToMessage(entry);
        EXPECT_FALSE(entry.has_field("iccmd5")); // an all-zero id writes neither
        EXPECT_FALSE(entry.has_field("iccName"));
    }
    // Distinct bytes show the order, and the small ones show that each takes two upper-case
    // digits: 1 becomes "01", and 16 bytes give 32 digits.
    icc->iccProfile.id = {0xAB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xEF};
    {
        umessage entry;
        icc->ToMessage(entry);
        EXPECT_EQ(entry.string_value("iccmd5").str(), "AB0102030405060708090A0B0C0D0EEF");
        EXPECT_EQ(entry.string_value("iccName").str(), "named");
    }
}

// Interning copies the linked base into the list before the space itself, so an entry comes after
// the one it links to.
TEST(ColourSpaceList, InternAddsLinksFirstAndOnce) {
    ColourSpaceList list;
    auto cmyk = Space(BFamily::DeviceCMYK);
    auto icc = Space(BFamily::ICCBased);
    icc->base = cmyk.get();
    icc->iccProfile = ICCProfileIdentity({1, 2}, "profile", "/path/p.icc");
    BColourSpace* entry = list.Intern(*icc);
    ASSERT_EQ(list.Size(), 2u);
    EXPECT_EQ(list[0]->family, BFamily::DeviceCMYK);
    EXPECT_EQ(list[1].get(), entry);
    // The link has to lead to the list's own CMYK entry. Left on the caller's record, it would
    // dangle once that record is gone.
    EXPECT_EQ(entry->base, list[0].get());
    EXPECT_EQ(entry->iccProfile.id, icc->iccProfile.id);
    EXPECT_EQ(entry->iccProfile.name.str(), "profile");
    EXPECT_EQ(entry->iccProfile.path.str(), "/path/p.icc");
    // The second call finds both records by equality, so the same pointer comes back and the size
    // stays at 2.
    EXPECT_EQ(list.Intern(*icc), entry);
    EXPECT_EQ(list.Size(), 2u);
}

TEST(ColourSpaceList, AddSpotAndFindByName) {
    ColourSpaceList list;
    BColourSpace* cmyk = list.Create(BFamily::DeviceCMYK);
    BColourSpace* spot = list.AddSpot(cmyk, {0, 1, 2, 3}, "Spot1");
    EXPECT_EQ(spot->family, BFamily::Separation);
    EXPECT_EQ(spot->alternate, cmyk);
    // The name alone decides: other ink values under a known name neither add an entry nor replace
    // the stored 0, 1, 2, 3.
    EXPECT_EQ(list.AddSpot(cmyk, {9, 9, 9, 9}, "Spot1"), spot); // existing, unchanged
    EXPECT_EQ(spot->alternateInkValues, InkValueVector({0, 1, 2, 3}));
    EXPECT_EQ(list.FindByName("Spot1"), spot);
    EXPECT_EQ(list.FindByName("Spot2"), nullptr);
    EXPECT_EQ(list.Size(), 2u);
}

TEST(ColourSpaceList, FindEqualAnswersTheFirstEqualEntry) {
    ColourSpaceList list;
    // Create() appends without looking for an equal entry, unlike Intern(), which is how this list
    // comes to hold two DeviceRGB spaces.
    BColourSpace* first = list.Create(BFamily::DeviceRGB);
    list.Create(BFamily::DeviceGray);
    list.Create(BFamily::DeviceRGB); // an equal one later (made directly)
    BColourSpace probe;
    probe.SetFamily(BFamily::DeviceRGB);
    // Two entries match the probe. The earlier must win, so a later equal entry may not take its
    // place in the lookup.
    EXPECT_EQ(list.FindEqual(probe), first);
}

// Interning many distinct spot spaces compares each with its equals only:
// the work grows with the list, not with its square.
TEST(ColourSpaceList, InterningManySpotsIsIndexed) {
    // Builds a list of inSpots different spots and returns how many full comparisons that took, a
    // measure that does not depend on the speed of the machine.
    auto countFor = [](int inSpots) {
        ColourSpaceList list;
        auto cmyk = Space(BFamily::DeviceCMYK);
        for (int i = 0; i < inSpots; ++i) {
            // Name and magenta value both change with i, so no two spots are equal, while their
            // shared alternate adds one entry: hence inSpots + 1 below.
            auto spot = Separation(("Spot " + std::to_string(i)).c_str(), cmyk.get(),
                                   {0, InkValue(i), 0, 0});
            list.Intern(*spot);
            list.Intern(*spot); // met again
        }
        EXPECT_EQ(list.Size(), size_t(inSpots) + 1);
        return list.EqualityComparisons();
    };
    const uint64_t small = countFor(500);
    const uint64_t large = countFor(2000);
    // Four times the spots may cost at most five times the comparisons. Comparing with the whole
    // list would cost about sixteen times as many.
    EXPECT_LE(large, small * 5);
    // The ratio alone would accept a high cost per spot at both sizes, so this also caps the total
    // at 16000, or 4 for each of the 4000 Intern() calls.
    EXPECT_LE(large, uint64_t(2000) * 8);
}

} // namespace
