// The axis settings dialog driven as a user drives it: each step acts on the
// dialog in front (types into a field, clicks an item, answers a pop-up),
// then the test reads what the axis, the leaf and the dependants got.
#include <algorithm>
#include <functional>

#include "dlgsteps.h"
#include "dspfixture.h"
#include "foundation/dialogs.h"
#include "kit/dialog.h"
#include "kit/menu.h"
#include "kit/window.h"

namespace {
using namespace dsptest;

struct Heard {
    int32_t calls = 0, flags = 0;
};
void hear(intptr_t a, intptr_t, int32_t flags, const AxisRecord *) {
    Heard *h = reinterpret_cast<Heard *>(a);
    if (flags) h->calls++, h->flags = flags;
}

// A frame with a horizontal axis over 0..10 (ticks of 2.5) and a vertical
// one over 0..100, as the X-Y graph builds them.
struct AxisDlgTest : DspTest {
    AxisRecord x{}, y{};
    DspNode *frame = nullptr, *root = nullptr, *leaves[2]{};
    Heard heard;
    void SetUp() override {
        DspTest::SetUp();
        startDialogSteps();
        axisInit(&x);
        axisInit(&y);
        axisNiceScale(0, 0, 10, &x);
        axisNiceScale(0, 0, 100, &y);
        frame = dspNewGFrame(Point{190, 206}, 0, nullptr, nullptr);
        AxisRecord *axes[2] = {&x, &y};
        const Point sizes[2] = {Point{20, 206}, Point{190, 30}};
        const unsigned char *titles[2] = {nullptr, nullptr};
        const int32_t flags[2] = {0, int32_t(axisLeafVertical | axisLeafSide)};
        root = dspAddFrameAxes(frame, axes, sizes, titles, flags, leaves);
        ASSERT_NE(root, nullptr);
        axisAddDependent(&x, intptr_t(&heard), 0, hear);
        dspLayout(root, Point{0, 0}, 0);
    }
    void TearDown() override {
        TDSetModalHook(nullptr);
        EXPECT_TRUE(stepsDone()) << "steps left over";
        dspDispose(root);
        axisRemoveAllDependents(&x);
        axisRemoveAllDependents(&y);
        DspTest::TearDown();
    }
    DspAxisLeaf *leaf(int i) { return dspAxisLeafOf(leaves[i]); }
    int32_t run(int i, uint32_t *flags) {
        *flags = leaf(i)->axisFlags;
        return axisDialog(leaves[i], i ? &y : &x, flags);
    }
};

TEST_F(AxisDlgTest, RefusalsKeepTheDialogOpenOnTheOffendingField) {
    struct Case {
        const char *what, *min, *max, *inc, *minor;
        bool log;
        int16_t focus;
        const char *alert;  // null: a beep
    } cases[] = {
        {"no minimum", "", "10", "2.5", "", false, 9, nullptr},
        {"no maximum", "0", "", "2.5", "", false, 10, nullptr},
        {"no increment", "0", "10", "", "", false, 11, nullptr},
        {"zero increment", "0", "10", "0", "", false, 11, nullptr},
        {"negative increment", "0", "10", "-1", "", false, 11, nullptr},
        {"increment not a number", "0", "10", "abc", "", false, 11, nullptr},
        {"maximum equal to minimum", "5", "5", "1", "", false, 9, nullptr},
        {"maximum below minimum", "8", "2", "1", "", false, 9, nullptr},
        {"negative minor ticks", "0", "10", "2.5", "-2", false, 12, nullptr},
        {"too many ticks", "0", "10", "0.01", "", false, 9, "200 tick intervals"},
        {"log scale from zero", "0", "1000", "10", "", true, 9, "above zero"},
        {"log scale below zero", "-5", "-1", "10", "", true, 9, "above zero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startDialogSteps();
        int32_t beeps = TDBeepCount();
        int16_t seen = 0;
        std::string alert;
        step([&](DialogPtr d) {
            if (c.log) click(d, 18);
            if (c.minor[0]) click(d, 6);
            edit(d, 9, c.min);
            edit(d, 10, c.max);
            edit(d, 11, c.inc);
            if (c.minor[0]) type(d, 12, c.minor);
            if (c.alert) TDAnswer("alert", 1);
            click(d, 1);
        });
        step([&](DialogPtr d) {
            seen = focus(d);
            alert = lastModal();
            click(d, 2);
        });
        AxisRecord before = x;
        uint32_t flags;
        EXPECT_EQ(run(0, &flags), 0);
        EXPECT_TRUE(stepsDone());
        EXPECT_EQ(seen, c.focus);
        if (c.alert) {
            EXPECT_NE(alert.find(c.alert), std::string::npos) << alert;
        } else {
            EXPECT_EQ(TDBeepCount(), beeps + 1);
        }
        EXPECT_EQ(heard.calls, 0);
        EXPECT_EQ(x.orig, before.orig);
        EXPECT_EQ(x.width, before.width);
        EXPECT_EQ(x.major, before.major);
        EXPECT_EQ(x.scaleType, 0);
        EXPECT_EQ(flags, leaf(0)->axisFlags);
    }
}

TEST_F(AxisDlgTest, ANewMinimumIsAnnouncedOnceAndTheFrameRedraws) {
    step([](DialogPtr d) {
        EXPECT_EQ(itemText(d, 9), "0");
        EXPECT_EQ(itemText(d, 10), "10");
        EXPECT_EQ(itemText(d, 11), "2.5");
        edit(d, 9, "2");
        click(d, 1);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0x01);
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.flags, 0x0F);  // minimum 0x0C, redraw and display 0x03, new scale 0x04
    // The step of 2.5 is kept: 2 to 10 in four steps (the last one short).
    EXPECT_EQ(x.orig, 2);
    EXPECT_EQ(x.width, 8);
    EXPECT_EQ(x.major, 2.5);
    EXPECT_EQ(x.nbin, 4);
}

TEST_F(AxisDlgTest, GridCheckBoxesChangeOnlyTheLeaf) {
    AxisRecord before = x;
    step([](DialogPtr d) {
        EXPECT_FALSE(hidden(d, 7));
        click(d, 7);
        click(d, 1);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0x01);
    EXPECT_TRUE(flags & axisLeafMajorGrid);
    EXPECT_EQ(heard.calls, 0);
    EXPECT_EQ(std::memcmp(&before, &x, sizeof x), 0);
}

TEST_F(AxisDlgTest, OkWithNothingChangedChangesNothing) {
    // Ticks of 0.1 from 3 x 0.1 = 0.30000000000000004, which the field
    // shows as 0.3: an untouched field stands for the axis's own value.
    axisNiceScale(-6, 0.35, 0.95, &x);
    ASSERT_NE(x.orig, 0.3);
    AxisRecord before = x;
    step([](DialogPtr d) { click(d, 1); });
    uint32_t flags;
    run(0, &flags);
    EXPECT_EQ(heard.calls, 0);
    EXPECT_EQ(std::memcmp(&before, &x, sizeof x), 0);
}

TEST_F(AxisDlgTest, MinorTicksAndGridOffClearTheMinorCount) {
    axisNiceScale(-20, 0, 1, &x);  // ticks of 0.05, labels every 0.1
    ASSERT_EQ(x.nMinor, 1);
    step([](DialogPtr d) {
        EXPECT_EQ(itemText(d, 12), "1");
        EXPECT_EQ(dlgGetValue(d, 6), 1);
        click(d, 6);
        click(d, 1);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0x01);
    EXPECT_EQ(x.nMinor, 0);
    EXPECT_TRUE(flags & axisLeafNoMinorBefore);
    EXPECT_FALSE(flags & axisLeafMinorGrid);
    EXPECT_EQ(heard.flags & 0x44, 0x44);
}

TEST_F(AxisDlgTest, AVerticalAxisGoesLogWithAZeroMinimumTakenAsOne) {
    step([](DialogPtr d) {
        EXPECT_EQ(itemText(d, 19), "Vertical Axis");
        Str255 title;
        GetWTitle(d, title);
        EXPECT_EQ(S(title), "Vertical Axis");
        edit(d, 9, "0");
        edit(d, 10, "1000");
        click(d, 18);
    });
    step([](DialogPtr d) {
        EXPECT_EQ(itemText(d, 9), "1");
        EXPECT_EQ(itemText(d, 10), "1000");
        EXPECT_EQ(itemText(d, 11), "10");
        click(d, 1);
    });
    uint32_t flags;
    EXPECT_EQ(run(1, &flags), 0x01);
    EXPECT_EQ(y.scaleType, 1);
    EXPECT_EQ(y.orig, 0);
    EXPECT_EQ(y.width, 3);
    EXPECT_EQ(y.major, 1);
}

TEST_F(AxisDlgTest, TheDateKindTurnsTheLogScaleOffAndShowsTheUnit) {
    step([](DialogPtr d) {
        EXPECT_TRUE(hidden(d, 15));
        EXPECT_TRUE(hidden(d, 16));
        EXPECT_FALSE(hidden(d, 13));
        click(d, 18);  // log on first: the date kind must turn it off
    });
    step([](DialogPtr d) {
        EXPECT_EQ(dlgGetValue(d, 18), 1);
        click(d, 17);  // back to linear so the date kind may be chosen
    });
    step([](DialogPtr d) {
        TDAnswerText("popup", "Date/Time");
        click(d, 14);
    });
    step([](DialogPtr d) {
        EXPECT_FALSE(hidden(d, 15));
        EXPECT_FALSE(hidden(d, 16));
        EXPECT_TRUE(hidden(d, 13));
        EXPECT_EQ(dlgGetValue(d, 18), 0);
        EXPECT_TRUE(dlgIsItemDisabled(d, 18));
        click(d, 2);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0);
}

TEST_F(AxisDlgTest, TheDateKindIsRefusedWhileTheScaleIsLog) {
    step([](DialogPtr d) { click(d, 18); });
    step([](DialogPtr d) {
        TDAnswerText("popup", "Date/Time");
        click(d, 14);
    });
    step([](DialogPtr d) {
        EXPECT_TRUE(hidden(d, 15));
        EXPECT_EQ(ASI_GetComboBoxSelect(d, 14), 1);  // back to fixed decimals
        EXPECT_EQ(dlgGetValue(d, 18), 1);
        click(d, 2);
    });
    int32_t beeps = TDBeepCount();
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0);
    EXPECT_EQ(TDBeepCount(), beeps + 1);
}

TEST_F(AxisDlgTest, FixedLimitsAreStaticText) {
    x.dlgFlags = 0x04 | 0x02;
    step([](DialogPtr d) {
        int16_t t;
        Handle h;
        Rect r;
        GetDialogItem(d, 9, &t, &h, &r);
        EXPECT_EQ(t & 0x7F, statText);
        EXPECT_EQ(focus(d), 10);  // the first field that can be edited
        EXPECT_TRUE(hidden(d, 17));
        EXPECT_TRUE(hidden(d, 18));
        click(d, 2);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0);
}

TEST_F(AxisDlgTest, SixteenReferenceLinesReuseOneAddedAndDroppedHere) {
    for (int i = 1; i <= 15; i++) dspAppendChild(frame, dspNewAxisRefLine(leaves[0], i / 2.0, 13, 2));
    auto add = [](const char *value, bool alert) {
        step([](DialogPtr d) {
            TDAnswer("popup", 1);
            click(d, 31);
        });
        step([value, alert](DialogPtr d) {
            type(d, 5, value);
            if (alert) TDAnswer("alert", 1);
            click(d, 1);
        });
    };
    step([](DialogPtr d) {
        EXPECT_FALSE(hidden(d, 33));  // lines are kept
        TDAnswer("popup", 5);         // drops a line the leaf had
        click(d, 31);
    });
    add("0.25", false);  // slot 16
    step([](DialogPtr d) {
        TDAnswer("popup", 5 + 15);  // drops the new one again
        click(d, 31);
    });
    add("0.75", false);  // reuses slot 16
    add("0.9", true);    // every slot taken: the message
    std::string alert;
    step([&alert](DialogPtr d) {
        alert = lastModal();
        click(d, 1);
    });
    uint32_t flags;
    EXPECT_EQ(run(0, &flags), 0x01);
    EXPECT_NE(alert.find("At most 16 reference lines"), std::string::npos) << alert;
    double values[32];
    int16_t colour, pen;
    int32_t n = dspAxisRefLinesGet(leaves[0], values, 32, &colour, &pen);
    EXPECT_EQ(n, 15);  // 15 had, one dropped, one added
    std::vector<double> v(values, values + n);
    EXPECT_NE(std::find(v.begin(), v.end(), 0.75), v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), 0.25), v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), 7.5), v.end());  // the newest line the leaf had
    EXPECT_EQ(heard.calls, 0);
}

TEST_F(AxisDlgTest, ADoubleClickOpensTheDialogUnlessTheAxisRefusesIt) {
    Rect lr = dspNodeRect(leaves[0]);
    Point mid{int16_t((lr.top + lr.bottom) / 2), int16_t((lr.left + lr.right) / 2)};
    for (uint8_t refuse : {0, 1}) {
        SCOPED_TRACE(refuse);
        startDialogSteps();
        x.dlgFlags = refuse;
        bool opened = false;
        if (!refuse)
            step([&opened](DialogPtr d) {
                opened = itemText(d, 19) == "Horizontal Axis";
                click(d, 2);
            });
        TDAdvanceTicks(120);
        EXPECT_EQ(dspClick(root, mid, nullptr), 1);  // a single click
        EXPECT_EQ(dspClick(root, mid, nullptr), refuse ? 1 : 2);
        EXPECT_EQ(opened, !refuse);
        EXPECT_TRUE(stepsDone());
    }
}

TEST_F(AxisDlgTest, MoreLinesThanTheDialogListsAreKept) {
    // A platform may give a leaf more lines than the dialog's sixteen.
    for (int i = 1; i <= 20; i++) dspAppendChild(frame, dspNewAxisRefLine(leaves[0], i, 13, 2));
    step([](DialogPtr d) { click(d, 1); });
    uint32_t flags;
    run(0, &flags);
    double values[32];
    int16_t colour, pen;
    EXPECT_EQ(dspAxisRefLinesGet(leaves[0], values, 32, &colour, &pen), 20);
}

// Menu 143's Color and Line Width items open their submenus; a pick there
// redraws the sample line at once, and OK gives every line the leaf has
// that colour and width, drawn so in the frame. Colour codes follow the
// palette order: "Red 3" (item 8) is code 16*0 + 3 + 0 = 3, "Orange 3"
// (item 13) is 16*0 + 3 + 3 = 6.
TEST_F(AxisDlgTest, TheColourAndWidthSubmenusRestyleTheLines) {
    auto pixel = [](GrafPtr p, int x, int y) {
        QDBuffer b;
        if (!QDGetPortBuffer(p, &b)) return 0xDEADu;
        return reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(b.pixels) +
                                                  size_t(y - b.bounds.top) * b.rowBytes)[x - b.bounds.left] &
               0xFFFFFFu;
    };
    // The colour the program draws a code in.
    auto colourOf = [&](int16_t code) {
        Rect dot{390, 590, 391, 591};
        clrSetFore(code);
        PaintRect(&dot);
        clrSetForeDefault();
        return pixel(port(), 590, 390);
    };
    // Rows of the sample (item 32) at its middle column in that colour.
    auto sampleRows = [&](DialogPtr d, uint32_t colour) {
        Rect r;
        dlgGetItemRect(d, 32, &r);
        int n = 0;
        for (int v = r.top + 1; v < r.bottom - 1; v++) n += pixel(d, (r.left + r.right) / 2, v) == colour;
        return n;
    };
    dspAppendChild(frame, dspNewAxisRefLine(leaves[0], 5, 13, 2));
    struct Case {
        const char *what;
        int16_t parent, pick;  // items of menu 143 and of its submenu
        bool ok;
        int16_t colour, pen;
    } cases[] = {
        {"Red 3", 2, 8, true, 3, 2},
        {"Orange 3", 2, 13, true, 6, 2},
        {"Thick", 3, 3, true, 13, 3},
        {"Thin", 3, 1, true, 13, 1},
        {"Thick, then Cancel", 3, 3, false, 13, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        double v[4];
        int16_t colour = 0, pen = 0;
        ASSERT_EQ(dspAxisRefLinesGet(leaves[0], v, 4, &colour, &pen), 1);
        if (colour != 13 || pen != 2) dspAxisRefLinesSet(leaves[0], v, (const uint8_t *)"\1", 1, 13, 2);
        uint32_t want = colourOf(c.colour);
        startDialogSteps();
        int before = -1, after = -1;
        bool checked = false;
        step([&](DialogPtr d) {
            before = sampleRows(d, want);
            TDAnswer("popup", c.parent);
            TDAnswer("popup", c.pick);
            click(d, 31);
        });
        step([&](DialogPtr d) {
            after = sampleRows(d, want);
            int16_t mark = 0;
            if (c.parent == 3) GetItemMark(GetMenuHandle(52), c.pick, &mark);
            checked = mark == checkMark;
            click(d, c.ok ? 1 : 2);
        });
        uint32_t flags;
        EXPECT_EQ(run(0, &flags), c.ok ? 0x01 : 0);
        EXPECT_TRUE(stepsDone());
        EXPECT_EQ(TDPendingAnswers(), 0);
        // The sample shows the pick before OK: its colour where it had
        // none, or its new thickness.
        if (c.parent == 2) {
            EXPECT_EQ(before, 0);
            EXPECT_EQ(after, 2);
        } else {
            EXPECT_EQ(after, c.pick);
            EXPECT_TRUE(checked);
        }
        ASSERT_EQ(dspAxisRefLinesGet(leaves[0], v, 4, &colour, &pen), 1);
        EXPECT_EQ(colour, c.colour);
        EXPECT_EQ(pen, c.pen);
        // The frame draws the line at 5 in that colour, pen columns wide.
        clear();
        dspDraw(root, nullptr, 0);
        Rect fr = dspNodeRect(frame);
        int16_t mid = int16_t((fr.top + fr.bottom) / 2);
        int wide = 0;
        for (int h = fr.left + 1; h < fr.right - 1; h++) wide += pixel(port(), h, mid) == want;
        EXPECT_EQ(wide, c.pen);
    }
}

}  // namespace
