#include "app/JUCEUpdaterApplication.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "UpdaterVersion.h"
#include "app/shell/CommandLine.h"
#include "app/shell/UpdateLock.h"
#include "ui/FrameRate.h"
#include "ui/UpdaterLookAndFeel.h"
#include "ui/UpdaterWindow.h"

namespace Veltrix::Updater
{

JUCEUpdaterApplication::JUCEUpdaterApplication() = default;

JUCEUpdaterApplication::~JUCEUpdaterApplication()
{
    lookAndFeel.reset();
    mainWindow.reset();
}

const juce::String JUCEUpdaterApplication::getApplicationName()
{
    return "Updater";
}

const juce::String JUCEUpdaterApplication::getApplicationVersion()
{
    return UPDATER_VERSION;
}

bool JUCEUpdaterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void JUCEUpdaterApplication::initialise(const juce::String& /*commandLine*/)
{
    // The argument vector main() received; the flat command-line text is not used.
    std::vector<std::string> arguments;
    for (const juce::String& argument : getCommandLineParameterArray())
        arguments.push_back(argument.toStdString());
    const std::optional<CommandLineOptions> options = ParseCommandLine(arguments);
    if (!options)
    {
        // The usage text and exit code 1, through the framework's normal shutdown (no window yet).
        WriteUsage(std::cout);
        setApplicationReturnValue(1);
        quit();
        return;
    }
    relaunchArguments = options->relaunchArguments;

    updateLock = LockUpdateOf(options->sku, std::cerr);
    if (!updateLock)
    {
        // Another updater owns this product's download: leave it alone, show nothing.
        setApplicationReturnValue(1);
        quit();
        return;
    }

    // The window shows what changes once per flow tick: painting more often only costs CPU.
    LimitFrameRate(1000.0 / UpdateManager::UpdateFlow::kTimerIntervalMs);
    auto newLookAndFeel = std::make_unique<UpdaterLookAndFeel>();
    newLookAndFeel->setColour(juce::ProgressBar::foregroundColourId, juce::Colour(kProgressColour));
    lookAndFeel = std::move(newLookAndFeel);
    juce::Desktop::getInstance().setDefaultLookAndFeel(lookAndFeel.get());

    mainWindow = std::make_unique<UpdaterWindow>(options->sku, options->server, options->affinity);
    if (!mainWindow->startUpdate())
    {
        // Unknown product or a download that cannot start: nothing was shown; end with code 1.
        setApplicationReturnValue(1);
        quit();
    }
}

void JUCEUpdaterApplication::shutdown()
{
    if (mainWindow != nullptr)
    {
        relaunchRequested = mainWindow->IsRelaunchOnExit();
        // Off the screen before the manager's shutdown, which may still wait for a transfer.
        mainWindow->removeFromDesktop();
    }
    mainWindow.reset();
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
}

void JUCEUpdaterApplication::anotherInstanceStarted(const juce::String& /*commandLine*/) {}

void JUCEUpdaterApplication::systemRequestedQuit()
{
    quit();
}

void JUCEUpdaterApplication::suspended() {}

void JUCEUpdaterApplication::resumed() {}

}  // namespace Veltrix::Updater
