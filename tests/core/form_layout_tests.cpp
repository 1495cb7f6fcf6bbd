// The forms' layouts and the arithmetic every front end places and scales them with.
#include "monitor/form_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "dialog/about_form.h"
#include "monitor/Main.h"
#include "monitor/main_form.h"

namespace pelmor {
namespace {

TEST(FormLayoutTest, DpiGivesTheNearestWholeFactorOfAtLeastOne) {
    // The factor is dpi / 96 rounded, with halves going up: 143 stays at 1, 144 is exactly 1.5 and
    // gives 2, and 240 is 2.5 and gives 3. Results below 1, as for 0 dpi, are raised to 1.
    const std::pair<int, int> cases[] = {{0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2},
                                         {168, 2}, {192, 2}, {240, 3}, {288, 3}, {384, 4}};
    for (const auto& [dpi, factor] : cases) {
        EXPECT_EQ(scaleFactorForDpi(dpi), factor) << dpi << " dpi";
    }
}

TEST(FormLayoutTest, ScaleFactorsBecomeTheNearestWholeFactorAsDpisDo) {
    // Values that are no usable scale still give a factor: zero, negatives and NaN become 1, and
    // huge or infinite ones stop at 1000.
    const std::pair<double, int> cases[] = {
        {1.0, 1},  {1.25, 1}, {1.49, 1}, {1.5, 2}, {1.75, 2}, {2.0, 2}, {2.5, 3}, {3.0, 3},
        {0.5, 1},  {0.0, 1},  {-2.0, 1}, {std::numeric_limits<double>::quiet_NaN(), 1},
        {1e300, 1000}, {std::numeric_limits<double>::infinity(), 1000}};
    for (const auto& [scale, factor] : cases) {
        EXPECT_EQ(wholeScaleFactor(scale), factor) << scale;
    }
}

TEST(FormLayoutTest, ScreenScaleFactorListsGetWholeFactorsAndKeepTheRest) {
    // A part that reads as a number is replaced, even when it is negative or nan, which become 1.
    // A part that does not is copied unchanged, and so are names and separators.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1.5", "2"},
        {"1.25;2", "1;2"},
        {"HDMI-1=1.25;eDP-1=1.5", "HDMI-1=1;eDP-1=2"},
        {"DP=1=1.5", "DP=1=2"},      // a name may hold "=": the factor follows the last one
        {"eDP-1=big;1.5", "eDP-1=big;2"},
        {"1.5x;;", "1.5x;;"},        // not numbers, empty entries: left to Qt
        {"", ""},
        {"-1;nan", "1;1"},
    };
    for (const auto& [given, whole] : cases) {
        EXPECT_EQ(wholeScreenScaleFactors(given), whole) << given;
    }
}

TEST(FormLayoutTest, DragZoneIsSevenDesignPixelsAtEveryFactor) {
    for (const int factor : {1, 2, 3}) {
        // At factor 3, device pixel 20 is design pixel 6, still in the zone, and 21 is design
        // pixel 7, the first one outside.
        EXPECT_EQ(TfrmMain::WMNCHitTest(designCoordinate(7 * factor - 1, factor)),
                  HitTest::Caption);
        EXPECT_EQ(TfrmMain::WMNCHitTest(designCoordinate(7 * factor, factor)), HitTest::Client);
        // Left of the window, as a monitor left of the primary one gives it.
        EXPECT_EQ(designCoordinate(-1, factor), -1);
        // Needs the rounding down checked above: plain integer division would turn -1 at factor 2
        // into 0, a position inside the window.
        EXPECT_EQ(TfrmMain::WMNCHitTest(designCoordinate(-5, factor)), HitTest::Caption);
    }
}

TEST(FormLayoutTest, OnlyTheGraphTakesADoubleClick) {
    struct Case {
        int x;
        int y;
        bool graph;
    };
    // The pairs sit on both sides of each limit: the graph takes columns 10 to 103 and rows 0 to
    // 31.
    const Case cases[] = {{0, 0, false},   {3, 3, false},   {9, 31, false},  {10, 0, true},
                          {103, 31, true}, {104, 5, false}, {50, 32, false}, {50, -1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isGraphDoubleClick(c.x, c.y), c.graph) << c.x << "," << c.y;
    }
}

TEST(FormLayoutTest, DialogIsCentredOnTheDesktopAndNeverAboveOrLeftOfIt) {
    struct Case {
        int desktopWidth, desktopHeight, width, height;
        WindowPosition at;
    };
    // Half of the free space goes before the dialog: (1920 - 252) / 2 = 834 and (1080 - 118) / 2 =
    // 481. On the 200 wide desktop this would be -26, hence the raise to 0; each axis is handled
    // separately.
    const Case cases[] = {
        {1920, 1080, 252, 118, {834, 481}},
        {1921, 1081, 252, 118, {834, 481}},  // halves round towards zero
        {200, 100, 252, 118, {0, 0}},        // larger than the desktop: raised to 0
        {640, 100, 252, 118, {194, 0}},
    };
    for (const Case& c : cases) {
        const WindowPosition at =
            aboutDialogPosition(c.desktopWidth, c.desktopHeight, c.width, c.height);
        EXPECT_EQ(at.left, c.at.left) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(at.top, c.at.top) << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST(FormLayoutTest, EveryControlLiesInsideItsForm) {
    const FormRect dialog{0, 0, kAboutClientWidth, kAboutClientHeight};
    for (const FormRect& r :
         {kLabel1Rect, kLabel2Rect, kImage1Rect, kChkOnTopRect, kBtnOKRect, kChkTrayRect}) {
        // Both the first and the last pixel of a control are tested; right() and bottom() lie one
        // past the last one, hence the - 1.
        EXPECT_TRUE(dialog.contains(r.left, r.top) &&
                    dialog.contains(r.right() - 1, r.bottom() - 1))
            << r.left << "," << r.top;
    }
    const FormRect main{0, 0, kMainClientWidth, kMainClientHeight};
    for (const FormRect& r : {kStripRect, kGraphRect, kIndicatorRect}) {
        EXPECT_TRUE(main.contains(r.left, r.top) && main.contains(r.right() - 1, r.bottom() - 1))
            << r.left << "," << r.top;
    }
    EXPECT_TRUE(kStripRect.contains(kIndicatorRect.left, kIndicatorRect.top));
}

TEST(FormLayoutTest, EachFocusableControlHasItsOwnRectangle) {
    // Compares addresses, not values, so the function must return a reference to the shared
    // constant itself; an equal copy would fail.
    EXPECT_EQ(&aboutControlRect(AboutControl::btnOK), &kBtnOKRect);
    EXPECT_EQ(&aboutControlRect(AboutControl::chkOnTop), &kChkOnTopRect);
    EXPECT_EQ(&aboutControlRect(AboutControl::chkTray), &kChkTrayRect);
}

}  // namespace
}  // namespace pelmor
