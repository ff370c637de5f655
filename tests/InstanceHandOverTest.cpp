/*
 * Checks that a second start with the same title hands over to the instance already running, and
 * that a runtime folder open to other users stops the start with a warning. HandOverFixture points
 * the environment at a fresh folder and records prompts. Each test builds it before any
 * InstanceHandOver, because the environment must be in place when Start runs.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>

#include "monitor/InstanceHandOver.h"
#include "support/Env.h"
#include "support/QtLinkHarness.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace kolt::test {
namespace {

constexpr char kTitle[] = "Kolt Linewise - handover";

// A runtime folder of the test's own and no display.
struct HandOverFixture {
    // Declared first because runtimeEnv reads its path. Members are destroyed in reverse order, so
    // the folder outlives the variable that names it.
    TempDir runtime;
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path};
    ScopedEnv wayland{"WAYLAND_DISPLAY", nullptr};
    ScopedEnv display{"DISPLAY", nullptr};
    ScopedEnv login{"XDG_SESSION_ID", nullptr};
    RecordingPrompts prompts;
};

TEST(InstanceHandOver, ALaterStartEndsAndBringsTheRunningWindowToTheFront) {
    HandOverFixture f;
    QWidget first;
    InstanceHandOver serving(first);
    ASSERT_TRUE(serving.Start(kTitle));
    EXPECT_FALSE(first.isVisible());

    QWidget second;
    InstanceHandOver later(second);
    EXPECT_FALSE(later.Start(kTitle)) << "the running one takes over";
    // The window may appear after later.Start has returned, so its visibility is awaited and not
    // read once.
    EXPECT_TRUE(WaitFor([&] { return first.isVisible(); })) << "brought to the front";
    EXPECT_FALSE(second.isVisible());

    QWidget other;
    InstanceHandOver another(other);
    EXPECT_TRUE(another.Start("Kolt Linewise - other")) << "another operator's runs beside";
    EXPECT_TRUE(f.prompts.shown.empty()) << "nothing to say to the engineer";
}

TEST(InstanceHandOver, AFolderOthersMayEnterStopsTheStartAndSaysWhich) {
    HandOverFixture f;
    std::filesystem::permissions(f.runtime.path, std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    QWidget window;
    InstanceHandOver instance(window);
    EXPECT_FALSE(instance.Start(kTitle));
    ASSERT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_TRUE(
        f.prompts.shown[0].text.startsWith(QString::fromUtf8("Программа не запущена: папка ")))
        << f.prompts.shown[0].text.toStdString();
    EXPECT_EQ(f.prompts.shown[0].icon, IPrompts::Icon::Warning);
    EXPECT_EQ(f.prompts.shown[0].owner, &window);
}

}  // namespace
}  // namespace kolt::test
