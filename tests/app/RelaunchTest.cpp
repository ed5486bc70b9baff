/*
 * Checks the relaunch helpers. RelaunchTargetPath strips at most one double quote from each end of
 * the first argument, and RunRelaunchStep does nothing when relaunch is not requested or no
 * arguments are given. A program that cannot be started makes the process end with exit code 1.
 */
#include <gtest/gtest.h>

#include "app/shell/Relaunch.h"

using Veltrix::Updater::RelaunchTargetPath;
using Veltrix::Updater::RunRelaunchStep;

TEST(Relaunch, TargetPathLosesOneQuoteAtEachEnd)
{
    struct Case
    {
        const char* first;
        const char* path;
    };
    const Case cases[] = {
        {"/opt/My Product/product", "/opt/My Product/product"},
        {"\"/opt/My Product/product\"", "/opt/My Product/product"},
        {"\"/opt/product", "/opt/product"},
        {"/opt/product\"", "/opt/product"},
        {"\"\"/opt/product\"\"", "\"/opt/product\""},
        {"\"", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelaunchTargetPath(c.first), c.path) << c.first;
}

TEST(Relaunch, NothingHappensWithoutRequestOrArguments)
{
    RunRelaunchStep(false, {"/bin/false"});
    RunRelaunchStep(true, {});
}

TEST(RelaunchDeathTest, ProgramThatCannotStartEndsWithExitCodeOne)
{
    EXPECT_EXIT(RunRelaunchStep(true, {"/no/such/product", "arg"}), ::testing::ExitedWithCode(1), "");
    // A lone quote strips to an empty path, as the table above shows, so this also cannot start.
    EXPECT_EXIT(RunRelaunchStep(true, {"\""}), ::testing::ExitedWithCode(1), "");
}
