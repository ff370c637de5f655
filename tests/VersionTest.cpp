// The version of project() in every program and the About box.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>

#include "KoltVersion.h"
#include "monitor/CAboutDlg.h"

namespace kolt::test {
namespace {

TEST(Version, TheAboutBoxShowsTheProjectsVersion) {
    CAboutDlg about;
    const auto* version = about.findChild<QLabel*>("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString("KoltLinewise Version " KOLT_VERSION));
}

}  // namespace
}  // namespace kolt::test
