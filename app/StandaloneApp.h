#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/AudioDeviceWatch.h"
#include "app/InstanceLock.h"
#include "app/QuitSignals.h"
#include "app/SettingsFile.h"
#include "app/StateAutoSave.h"
#include "app/TooltipHost.h"
#include "app/XEventPump.h"
#include "editor/DeviceNotice.h"
#include "editor/ScreenFit.h"
#include "editor/WindowRenderer.h"

namespace juce
{

// The main window: JUCE's standalone window with our own Options menu.
class QvxStandaloneWindow : public StandaloneFilterWindow
{
public:
    QvxStandaloneWindow (const String& title, Colour backgroundColour, PropertySet* settingsToUse,
                         bool takeOwnershipOfSettings, const String& preferredDefaultDeviceName = {},
                         const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                         const Array<PluginInOuts>& constrainToConfiguration = {}, bool autoOpenMidiDevices = false);
    ~QvxStandaloneWindow() override = default;

    void buttonClicked (Button*) override;
    void resized() override;

    // The keys reach the window itself, not the rack, after a press on the
    // title bar, its buttons or Options, or when the window comes back from
    // being minimised, from another window or from a dialog, call-out or
    // menu that closed: there they are the rack's shortcuts all the same.
    bool keyPressed (const KeyPress& key) override;

    // Says in the title bar, beside Options, why there is no sound.
    void showAudioState (zorlin::AudioDeviceState state) { audioNotice.show (state); }
    const zorlin::DeviceNotice& audioNoticeShown() const noexcept { return audioNotice; }

    // The Options menu: ids 1 to 4 match the base window's menu results.
    static PopupMenu buildOptionsMenu();

    // "Save current state...": the saved state through the checked writer,
    // so a write cut short is reported and leaves the chosen file as it was.
    void askUserToSaveState();

    // "Load a saved state...": the chosen file replaces the patch, this
    // machine's connection settings stay, and a file that is no saved state
    // is reported instead of ignored.
    void askUserToLoadState();

private:
    zorlin::DeviceNotice audioNotice;

    // Opens the state file chooser; `use` gets the holder and the file once
    // one was chosen, while the window still exists.
    void chooseStateFile (const String& title, int flags, std::function<void (StandalonePluginHolder&, const File&)> use);
};

class QvxStandaloneApp : public JUCEApplication
{
public:
    QvxStandaloneApp();
    ~QvxStandaloneApp() override;

    const String getApplicationName() override      { return "Tidewell"; }
    const String getApplicationVersion() override   { return "0.2.3"; }
    bool moreThanOneInstanceAllowed() override      { return true; }
    void initialise (const String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const String&) override {}
    void systemRequestedQuit() override;

    virtual StandaloneFilterWindow* createWindow();
    virtual StandalonePluginHolder* createPluginHolder();

    // The standalone settings file's location: the first copy's, or that
    // of copy `instance` when several run at once on one account.
    static PropertiesFile::Options settingsOptions (int instance = 1);

private:
    // The processor's state into the standalone settings.
    void savePluginStates();
    // Runs before anything opens the settings file: removes what interrupted
    // saves left, and sets an unreadable file aside.
    zorlin::settingsFile::Outcome prepareSettingsFile();
    void reportUnreadableSettings (const zorlin::settingsFile::Outcome&);
    // A copy that is not the first starts from the first one's settings the
    // first time, and says at start where it keeps its own.
    void seedOwnSettings();
    void reportOtherInstance();
    // The settings the holder keeps its keys in: the settings file, or this
    // session's memory only while an unreadable file could not be moved.
    PropertySet* holderSettings();
    StandalonePluginHolder* liveHolder() const;
    // Starts watching the live holder's audio device.
    void watchAudioDevice();

    // Writes the settings file now; empty when written, else why not.
    String saveSettings();
    // Where the last good settings are, for a message about a failed save.
    String whatIsKept() const;
    // An auto-save that failed, told once in the window.
    void reportFailedAutoSave (const String& reason);
    // A save at quit that failed: save the patch elsewhere, quit anyway or
    // stay.
    void askAfterFailedSave (const String& reason);
    void savePatchElsewhere (const String& reason);

    // Which copy of the app this is: only the first keeps the settings file
    // every start reads.
    std::unique_ptr<zorlin::InstanceLock> instance;
    ApplicationProperties appProperties;
    std::unique_ptr<PropertySet> sessionOnlySettings;
    // The window's look: JUCE's default, painted by our renderer. It
    // outlives the window.
    zorlin::WindowLook windowLook;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> windowlessHolder;
    std::unique_ptr<zorlin::QuitSignals> quitSignals;
    std::unique_ptr<zorlin::StateAutoSave> autoSave;
    // Tells the editor when the audio device is away and opens it again when
    // it is back. Goes before the holder whose device manager it watches.
    std::unique_ptr<zorlin::AudioDeviceWatch> deviceWatch;
    Component::SafePointer<AlertWindow> quitAlert;
    std::unique_ptr<FileChooser> patchChooser;
    // The user chose to quit without the settings saved.
    bool quitAnyway = false;
    // The question after a failed save, or its file chooser, is open.
    bool answeringFailedSave = false;
    // Keeps every window of the app wholly on the screen once the window
    // manager has drawn its frame.
    std::unique_ptr<zorlin::screenFit::WindowsOnScreen> windowsOnScreen;
    // Shows the tooltip of whatever control the mouse rests on, in every
    // window of the app.
    std::unique_ptr<zorlin::TooltipHost> tooltips;
    // Delivers the pointer and key events Xlib read off the socket but the
    // run loop never saw arrive (the end of a drag among them).
    std::unique_ptr<zorlin::XEventPump> xEvents;
};

} // namespace juce
