// The controller's state and names: attaching, the per-page names, the start
// of play, the single-value slots, the page size and the view reset.
#include <cstring>
#include <new>

#include "cont_fixture.h"
#include "support/name_blocks.h"

namespace {

using padtest::ContTest;
using padtest::kScreenH;
using padtest::kScreenW;
using padtest::var;

const char *const kPieces[VAR_COUNT] = {"PD_SUP", "PD_MODE", "pageW",  "pageH",  "PD_X",   "PD_Y",   "SCR_X",
                                        "SCR_Y",  "SCR_DX",  "SCR_DY", "SCR_IX", "SCR_IY", "SCR_EX", "SCR_EY"};

size_t polls(const testkit::Journal &journal) {
    size_t count = 0;
    for (const testkit::Entry &e : journal.entries()) {
        count += e.what == "ScriptEngine.poll";
    }
    return count;
}

TEST_F(ContTest, NamesAreThePrefixesUntilPlayThenCarryThePageIndex) {
    for (int i = 0; i < VAR_COUNT; ++i) {
        EXPECT_EQ(std::string(cont.VarName(static_cast<ContVar>(i))), "menu.pdta_" + std::string(kPieces[i]) + "_");
    }
    begin();
    for (int i = 0; i < VAR_COUNT; ++i) {
        EXPECT_EQ(std::string(cont.VarName(static_cast<ContVar>(i))), var(kPieces[i], 0));
    }
    // The suffix is the 0-based index, not the page number.
    ASSERT_STATUS(engine_set_page(scene.handle(), 1), STATUS_OK);
    cont.UpdateVarNames();
    EXPECT_STREQ(cont.VarName(VAR_SCR_EY), "menu.pdta_SCR_EY_1");
}

TEST_F(ContTest, AControllerOutsideZeroedStorageStartsClean) {
    // Storage full of garbage, as the stack or the heap may hand out.
    alignas(CRVKRLCont) unsigned char storage[sizeof(CRVKRLCont)];
    std::memset(storage, 0xA5, sizeof storage);
    CRVKRLCont *fresh = new (storage) CRVKRLCont;
    EXPECT_STREQ(fresh->VarName(VAR_PD_SUP), "");
    EXPECT_EQ(fresh->PointerX(), 0);
    EXPECT_EQ(fresh->TouchMode(), 0);

    fresh->Attach(scene.handle(), kScreenW, kScreenH);
    for (int i = 0; i < VAR_COUNT; ++i) {
        EXPECT_EQ(std::strlen(fresh->VarName(static_cast<ContVar>(i))),
                  std::strlen("menu.pdta__") + std::strlen(kPieces[i]));
    }
    ASSERT_STATUS(fresh->InitVariables(), STATUS_OK);
    // The scroll is the content's, and the default step is 0 until set: an
    // edge step with no step from the content moves nothing.
    EXPECT_EQ(scene.origin(), std::make_pair(0, 0));
    fresh->Scroll(1, 0);
    scene.script.writes.clear();
    ASSERT_STATUS(fresh->Flush(), STATUS_OK);
    EXPECT_EQ(scene.origin(), std::make_pair(0, 0));
    EXPECT_EQ(scene.script.written(var("SCR_EX")), std::vector<int32_t>{1});
    fresh->~CRVKRLCont();
}

TEST_F(ContTest, StartOfPlayPublishesTheScreenAndPageAndStepsOnce) {
    scene.script.variables[var("SCR_X")] = -20;
    scene.script.variables[var("SCR_Y")] = -30;
    const size_t before = polls(scene.journal);
    ASSERT_STATUS(cont.InitVariables(), STATUS_OK);
    EXPECT_EQ(polls(scene.journal), before + 1);
    EXPECT_EQ(scene.origin(), std::make_pair(-20, -30));
    // Without page values the page is taken as the screen's size.
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"menu.i_vramW", kScreenW}, {"menu.i_vramH", kScreenH}, {var("pageW"), kScreenW},
        {var("pageH"), kScreenH},   {"menu.i_skip", 0},
    };
    EXPECT_EQ(scene.script.writes, expected);
}

TEST_F(ContTest, StartOfPlayStopsAtTheFirstRefusedWrite) {
    scene.script.set_answer = STATUS_NO_MEMORY;
    const size_t before = polls(scene.journal);
    EXPECT_STATUS(cont.InitVariables(), STATUS_NO_MEMORY);
    EXPECT_EQ(scene.script.writes.size(), 1u);
    EXPECT_EQ(polls(scene.journal), before);
}

TEST_F(ContTest, WithoutAnEngineEveryOperationAnswersAndMovesNothing) {
    CRVKRLCont detached;
    detached.Attach(nullptr, kScreenW, kScreenH);
    EXPECT_STATUS(detached.InitVariables(), STATUS_OK);  // no current page
    EXPECT_STATUS(detached.Flush(), STATUS_BAD_ARGUMENT);
    EXPECT_STATUS(detached.TrackPage(), STATUS_OK);
    detached.SetTouchMode(1);
    EXPECT_STATUS(detached.TrackPage(), STATUS_OK);
    EXPECT_EQ(detached.IsPadSupported(), 0);
    EXPECT_EQ(detached.GetPageWidth(), kScreenW);
    detached.Reset();
    EXPECT_TRUE(scene.script.writes.empty());
}

TEST_F(ContTest, PointerIsKeptWithinTwoThousandAndFortySeven) {
    const struct {
        int32_t in, out;
    } cases[] = {{0, 0},         {2047, 2047},       {2048, 2047},     {-2047, -2047},
                 {-2048, -2047}, {INT32_MIN, -2047}, {INT32_MAX, 2047}};
    for (const auto &c : cases) {
        cont.SetPointer(c.in, c.in);
        EXPECT_EQ(cont.PointerX(), c.out) << c.in;
        EXPECT_EQ(cont.PointerY(), c.out) << c.in;
    }
}

TEST_F(ContTest, AttachPutsThePointerAtTheCentre) {
    cont.SetPointer(3, 4);
    cont.SetTouchMode(1);
    cont.Attach(scene.handle(), 241, 399);
    EXPECT_EQ(cont.PointerX(), 120);
    EXPECT_EQ(cont.PointerY(), 199);
    EXPECT_EQ(cont.TouchMode(), 0);
    EXPECT_EQ(cont.ScreenWidth(), 241);
}

TEST_F(ContTest, PadSupportIsReadOncePerPage) {
    begin();
    scene.script.variables[var("PD_SUP")] = 7;
    EXPECT_EQ(cont.IsPadSupported(), 1);
    scene.script.variables[var("PD_SUP")] = 0;
    EXPECT_EQ(cont.IsPadSupported(), 1);
    cont.ResetState();
    EXPECT_EQ(cont.IsPadSupported(), 0);
}

TEST_F(ContTest, ReadsOfMissingVariablesAreZero) {
    begin();
    scene.script.variables[var("PD_X")] = 11;
    scene.script.variables[var("SCR_DY")] = 12;
    scene.script.variables[var("SCR_IX")] = 13;
    EXPECT_EQ(cont.GetPadX(), 11);
    EXPECT_EQ(cont.GetPadY(), 0);
    EXPECT_EQ(cont.GetScrollStepY(), 12);
    EXPECT_EQ(cont.GetInitialScrollX(), 13);
    EXPECT_EQ(cont.GetInitialScrollY(), 0);
    // Without a name table the script engine is never asked.
    node_release(&scene.instance()->table_4->header);
    scene.instance()->table_4 = nullptr;
    EXPECT_EQ(cont.GetPadX(), 0);
    EXPECT_STATUS(cont.SetVar("menu.i_skip", 1), STATUS_NO_NAME_TABLE);
}

TEST_F(ContTest, ResetViewKeepsTheScrollEqualToTheOrigin) {
    begin(-20, -30);
    cont.Reset();
    EXPECT_EQ(scene.origin(), std::make_pair(0, 0));
    // The cursor goes to the pointer on the unscrolled page.
    cont.SetTouchMode(1);
    ASSERT_STATUS(cont.Flush(), STATUS_OK);
    EXPECT_EQ(at(PART_ID_CURSOR), std::make_pair(kScreenW / 2, kScreenH / 2));
}

// ---- Page size from the page's geometry, which the engine reads from the
// page values of table 5.

TEST_F(ContTest, PageSizeComesFromTheClipThenTheWholePageThenTheScreen) {
    struct Case {
        std::vector<uint32_t> values;  // page values 1 .. n: origin, size, clip top, right, left, bottom
        int32_t width, height;
    };
    const Case cases[] = {
        {{0, 0, 480, 800, 10, 470, 20, 790}, 450, 780},  // the clip: right - left, bottom - top
        {{0, 0, 480, 800, 0, 20, 20, 0}, 480, 800},      // no clip: the whole page
        {{0, 0, 0, 0, 0, 0, 0, 0}, kScreenW, kScreenH},  // nothing: the screen
        {{0, 0, 480, 800}, kScreenW, kScreenH},          // cut short: the read fails
    };
    auto use_values = [&](const std::vector<uint32_t> &values) {
        if (scene.instance()->table_5 != nullptr) {
            node_release(&scene.instance()->table_5->header);
        }
        scene.instance()->table_5 =
            testkit::make_table(allocator, testkit::value_table_shape({testkit::page_value_block(values)}));
    };
    begin();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.values.size());
        use_values(c.values);
        cont.ResetState();
        scene.script.writes.clear();
        ASSERT_STATUS(cont.EnsurePageSize(), STATUS_OK);
        EXPECT_EQ(scene.script.writes,
                  (std::vector<std::pair<std::string, int32_t>>{{var("pageW"), c.width}, {var("pageH"), c.height}}));
        EXPECT_EQ(cont.GetPageWidth(), c.width);
    }
}

TEST_F(ContTest, APageWithoutGeometryIsTheScreensSizeAndIsMeasuredOnce) {
    begin();
    EXPECT_EQ(cont.GetPageWidth(), kScreenW);
    EXPECT_EQ(cont.GetPageHeight(), kScreenH);
    EXPECT_TRUE(scene.script.writes.empty());  // established by the start of play
    cont.ResetState();
    EXPECT_EQ(cont.GetPageHeight(), kScreenH);
    EXPECT_EQ(scene.script.written(var("pageW")), std::vector<int32_t>{kScreenW});
    EXPECT_EQ(scene.script.written(var("pageH")), std::vector<int32_t>{kScreenH});
}

}  // namespace
