// The module as a host sees it: its one export and descriptor, the fixed
// results of its operations, and the dialog it opens beside the host window.
#include <dlfcn.h>

#include <cstring>

#include "ext_host.h"
#include "support/status_names.h"

namespace {

using exthost::ExtHost;

TEST_F(ExtHost, TheDescriptorHoldsItsWordsAndTheModulesInstance) {
    auto entry = reinterpret_cast<GetKstExtModuleFn>(dlsym(library, "getKstExtModule"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), desc);  // one record, however often asked
    EXPECT_EQ(desc->version, 0x67u);
    EXPECT_EQ(desc->reserved1, 1u);
    EXPECT_EQ(desc->reserved2, 0u);
    EXPECT_EQ(desc->reserved3, 0u);
    EXPECT_EQ(desc->reserved4, 0u);
    EXPECT_EQ(desc->reserved5, 0u);

    // Where addresses are 32-bit, the host reads the record as 24 words.
    if (sizeof(void *) == 4) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(desc);
        const struct {
            size_t offset;
            uint32_t value;
        } words[] = {{0x00, 0x67}, {0x0C, 1}, {0x10, 0}, {0x14, 0}, {0x18, 0}, {0x24, 0}};
        for (const auto &word : words) {
            uint32_t value = 0;
            std::memcpy(&value, bytes + word.offset, sizeof value);
            EXPECT_EQ(value, word.value) << "offset " << word.offset;
        }
        uint32_t last = 0;
        std::memcpy(&last, bytes + 0x5C, sizeof last);
        EXPECT_EQ(last, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc->extNop)));
    }

    // Set while the module loaded: the base of the loaded file.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(entry), &info), 0);
    EXPECT_EQ(desc->moduleInstance, static_cast<HINSTANCE>(info.dli_fbase));

    EXPECT_EQ(std::u16string(desc->modelName), u"Ravlet");
    const std::u16string description(desc->description);
    const std::u16string title = u"Ravlet emulation dll for Korvel Studio\r\n";
    EXPECT_EQ(description.compare(0, title.size(), title), 0);
    const std::u16string notice = description.substr(std::min(title.size(), description.size()));
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(notice.find(u'\n'), std::u16string::npos);  // two lines, no more

    // Fourteen distinct operations.
    const void *ops[] = {
        reinterpret_cast<const void *>(desc->extInitialize),   reinterpret_cast<const void *>(desc->extFinalize),
        reinterpret_cast<const void *>(desc->extShowAbout),    reinterpret_cast<const void *>(desc->extShowConfig),
        reinterpret_cast<const void *>(desc->extCreateWindow), reinterpret_cast<const void *>(desc->extDestroyWindow),
        reinterpret_cast<const void *>(desc->extAttachEngine), reinterpret_cast<const void *>(desc->extResetView),
        reinterpret_cast<const void *>(desc->extStartPlay),    reinterpret_cast<const void *>(desc->extStopPlay),
        reinterpret_cast<const void *>(desc->extPreStep),      reinterpret_cast<const void *>(desc->extPostStep),
        reinterpret_cast<const void *>(desc->extReleaseTouch), reinterpret_cast<const void *>(desc->extNop),
    };
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i) {
        EXPECT_NE(ops[i], nullptr) << "operation " << i;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(ops[i], ops[j]) << "operations " << j << " and " << i;
        }
    }
    // The module exports its entry and nothing else the host could bind to.
    EXPECT_EQ(dlsym(library, "extInitialize"), nullptr);
    EXPECT_EQ(dlsym(library, "theApp"), nullptr);
    EXPECT_EQ(dlsym(library, "g_extModuleDesc"), nullptr);
}

TEST_F(ExtHost, TheOperationsAnswerTheirFixedValuesWithoutADialog) {
    EXPECT_EQ(desc->extInitialize(), 1);
    desc->extShowAbout();
    desc->extShowConfig();
    const auto boxes = w32test::message_boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"AboutDlg()");
    EXPECT_EQ(boxes[1].text, u"ConfigDlg()");
    for (const auto &box : boxes) {
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    }
    EXPECT_EQ(desc->extNop(), 0);
    EXPECT_EQ(desc->extReleaseTouch(), 0);
    EXPECT_EQ(desc->extAttachEngine(scene.handle(), padtest::kScreenW, padtest::kScreenH), 0);
    EXPECT_EQ(desc->extResetView(), 0);
    // No dialog: play starts, steps and stops without one.
    EXPECT_EQ(desc->extStartPlay(), 0);
    EXPECT_EQ(desc->extStopPlay(), 0);
    EXPECT_EQ(step().pre, 0);
    EXPECT_TRUE(module_windows().empty());
    EXPECT_EQ(w32test::message_boxes().size(), 2u);
}

TEST_F(ExtHost, NopAndReleaseTouchReachNothingBeforeTheEngineIsAttached) {
    scene.script.writes.clear();
    w32test::log_messages(true);
    EXPECT_EQ(desc->extNop(), 0);
    EXPECT_EQ(desc->extReleaseTouch(), 0);
    // Play-time operations on the null handle of an unattached controller.
    EXPECT_EQ(desc->extPostStep(0), 0);
    EXPECT_TRUE(scene.script.writes.empty());
    EXPECT_TRUE(w32test::logged_messages().empty());
}

TEST_F(ExtHost, TheDialogIsCreatedOnceBesideTheHostWindow) {
    desc->extCreateWindow(host);
    const HWND dialog = dialog_window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect.left, exthost::kDialogX);
    EXPECT_EQ(rect.top, exthost::kDialogY);
    EXPECT_NE(GetDlgItem(dialog, 192), nullptr);  // the pad

    // A second call neither makes another dialog nor moves this one back.
    ASSERT_TRUE(SetWindowPos(dialog, nullptr, 5, 6, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    desc->extCreateWindow(host);
    EXPECT_EQ(module_windows(), std::vector<HWND>{dialog});
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 6);
    EXPECT_TRUE(w32test::message_boxes().empty());
}

TEST_F(ExtHost, WithoutAHostRectangleTheDialogStaysWhereItWasMade) {
    desc->extCreateWindow(nullptr);
    const HWND dialog = dialog_window();
    ASSERT_NE(dialog, nullptr);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(dialog, &rect));
    EXPECT_NE(rect.left, exthost::kDialogX);
    EXPECT_NE(rect.top, exthost::kDialogY);
}

TEST_F(ExtHost, AFailedCreationIsReportedOnceAndKeepsTheDialogObject) {
    w32test::fail_window_creation();
    desc->extCreateWindow(host);
    EXPECT_TRUE(module_windows().empty());
    auto boxes = w32test::message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Error creating Dialog");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK));

    // The object is kept: no second attempt, no second box.
    desc->extCreateWindow(host);
    EXPECT_TRUE(module_windows().empty());
    EXPECT_EQ(w32test::message_boxes().size(), 1u);

    // Play runs without the dialog's steps.
    EXPECT_EQ(desc->extAttachEngine(scene.handle(), padtest::kScreenW, padtest::kScreenH), 0);
    EXPECT_EQ(desc->extStartPlay(), 0);
    EXPECT_EQ(step().pre, 0);
    EXPECT_EQ(desc->extStopPlay(), 0);
    EXPECT_TRUE(take_keys().empty());

    // Deleting it lets a later call create the dialog afresh.
    desc->extDestroyWindow();
    desc->extCreateWindow(host);
    EXPECT_EQ(module_windows().size(), 1u);
    EXPECT_EQ(w32test::message_boxes().size(), 1u);
}

TEST_F(ExtHost, FinaliseAndDestroyCloseTheDialogOnceInEitherOrder) {
    using Op = void (*)(void);
    struct Case {
        Op ExtModuleDesc::*first;
        Op ExtModuleDesc::*second;
    };
    const Case cases[] = {
        {&ExtModuleDesc::extFinalize, &ExtModuleDesc::extDestroyWindow},
        {&ExtModuleDesc::extDestroyWindow, &ExtModuleDesc::extFinalize},
        {&ExtModuleDesc::extFinalize, &ExtModuleDesc::extFinalize},
    };
    for (const Case &c : cases) {
        desc->extCreateWindow(host);
        const HWND dialog = dialog_window();
        ASSERT_NE(dialog, nullptr);
        w32test::log_messages(true);
        w32test::clear_logged_messages();
        (desc->*c.first)();
        EXPECT_TRUE(module_windows().empty());
        EXPECT_FALSE(IsWindow(dialog));
        const size_t destroyed = w32test::messages_to(dialog).size();
        EXPECT_GT(destroyed, 0u);
        (desc->*c.second)();
        EXPECT_EQ(w32test::messages_to(dialog).size(), destroyed);
        EXPECT_EQ(w32test::window_count(), 1u);  // the host's
        w32test::log_messages(false);
    }
}

TEST_F(ExtHost, StatusesReachTheHostWidenedWithTheirSign) {
    start_play();
    // A step's status with its top bit set comes back negative, untouched.
    EXPECT_EQ(desc->extPostStep(static_cast<int16_t>(0x8004)), -0x7FFC);
    EXPECT_EQ(desc->extPostStep(static_cast<int16_t>(STATUS_NO_MEMORY)), static_cast<int32_t>(STATUS_NO_MEMORY));
    // The pre-step's own status: the content's refusal of its writes.
    scene.script.set_answer = 0x8010;
    EXPECT_EQ(desc->extPreStep(), -0x7FF0);
    scene.script.set_answer = STATUS_OK;
    EXPECT_EQ(desc->extPreStep(), 0);
}

}  // namespace
