#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Veltrix::Updater
{

/// Content of the updater window: a status line, a progress bar, and the "Launch Installer" and
/// "Quit" buttons, hidden until the window shows them after a failed install. The panel has no
/// logic of its own: the window writes the text and the progress and switches the children's
/// visibility; the panel only lays them out and forwards the two clicks.
class UpdaterPanel : public juce::Component, public juce::Button::Listener
{
public:
    using Action = std::function<void()>;

    /// `name` becomes the component name; either action may be empty (its click then does nothing).
    UpdaterPanel(const juce::String& name, Action onLaunchInstaller, Action onQuit);
    ~UpdaterPanel() override;

    /// Sets the status line.
    void SetMessage(const juce::String& text);

    void resized() override;
    void buttonClicked(juce::Button* button) override;

    /// Shown by the progress bar, 0..1 (the window shows an empty bar as 0 without its percentage).
    double progress = 0.0;
    juce::Label messageLabel;
    juce::ProgressBar progressBar;
    juce::TextButton launchButton;
    juce::TextButton quitButton;

private:
    Action onLaunchInstaller;
    Action onQuit;
};

}  // namespace Veltrix::Updater
