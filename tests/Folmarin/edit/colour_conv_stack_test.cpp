// The colour converter's q/Q stack of conversion state.
#include "Base/LPdfException.h"
#include "Gfx/Gfx_Core/SPdfColorConvLevel.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"

#include <gtest/gtest.h>

TEST(ColourConvStack, FollowsSaveAndRestore) {
    SPdfColorConvLevel base(nullptr);
    SPdfColorConvLevel* top = &base;
    // The stack only carries the data; one without spaces stands for any.
    auto data = [] {
        StPdfThrowRefused refused;
        return std::make_shared<LPdfColorConvData>(nullptr, nullptr, nullptr, nullptr);
    }();
    SetColorConvData(*top, 1, data);
    SetConvertedColour(*top, 1, PdfDoubles{0.1, 0.2}, "DeviceRGB");
    SetBlackOnlyFlag(*top, 1, true);

    PushColorConvLevel(top);
    ASSERT_NE(top, &base);
    EXPECT_EQ(top->mRows[1].mConvData, data);
    EXPECT_EQ(top->mRows[1].mColorSpaceName, "DeviceRGB");
    EXPECT_EQ(top->mRows[1].mConvertedColor.size(), 2u);
    // The colour in force goes on being black-only after q: its flag goes
    // with it.
    EXPECT_TRUE(top->mRows[1].mBlackOnly);
    SetBlackOnlyFlag(*top, 1, false);
    SetConvertedColour(*top, 1, PdfDoubles{0.9}, "");
    EXPECT_TRUE(top->mRows[1].mColorSpaceName.empty());
    PushColorConvLevel(top);

    PopColorConvLevel(top);
    PopColorConvLevel(top);
    EXPECT_EQ(top, &base);
    EXPECT_EQ(top->mRows[1].mConvertedColor[1], 0.2);
    EXPECT_TRUE(top->mRows[1].mBlackOnly);
    PopColorConvLevel(top); // unbalanced Q: ignored
    EXPECT_EQ(top, &base);

    PushColorConvLevel(top);
    PushColorConvLevel(top);
    PopColorConvLevelsToBase(top);
    EXPECT_EQ(top, &base);
    EXPECT_EQ(data.use_count(), 2); // base and this test: the levels released theirs
}
