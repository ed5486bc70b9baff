// Process entry of the updater window application.
#include <cstring>
#include <iostream>

#include "UpdaterVersion.h"
#include "app/JUCEUpdaterApplication.h"
#include "app/shell/Relaunch.h"
#include "support/CLog.h"
#include "web/SSLContextInitializer.h"

namespace
{
juce::JUCEApplicationBase* CreateApplication()
{
    return new Veltrix::Updater::JUCEUpdaterApplication();
}
}  // namespace

int main(int argc, char* argv[])
{
    // Answered before the framework starts, so that it needs no display. Any other command line,
    // "--version" among other arguments included, goes to the updater's own parser unchanged.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::cout << "updater " << UPDATER_VERSION << std::endl;
        return 0;
    }

    // The framework's start sequence: create the application, initialise, run the message loop,
    // shut down, delete the application and shut the GUI layer down.
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    int result = 0;
    {
        // Reading the system's trusted roots takes about as long as the window's own start: it
        // runs meanwhile, so that a first request over HTTPS does not wait for both.
        const Poco::Veltrix::SSLContextInitializer tls(
            Poco::Veltrix::SSLContextInitializer::Start::InBackground);
        result = juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    }
    if (result != 0)
        return result;  // a bad command line or a refused start: nothing to relaunch

    // Replaces the process with the product when the install succeeded; exits 1 when it cannot.
    Veltrix::Updater::RunRelaunchStep();
    CLog::DestroyInstance();
    return 0;
}
