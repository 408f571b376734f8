#include "app/StandaloneApp.h"

#include "ai/AiPatchJob.h"
#include "ai/AiPromptHistory.h"
#include "ai/PrivateFolders.h"
#include "ai/SecretMemory.h"
#include "app/AppSettings.h"
#include "app/FrameRate.h"
#include "editor/AppIcon.h"
#include "editor/PluginEditor.h"
#include "editor/ScreenFit.h"
#include "engine/FileRead.h"
#include "engine/FileWrite.h"
#include "library/PatchArchive.h"
#include "library/PatchLibrary.h"

namespace juce
{

QvxStandaloneWindow::QvxStandaloneWindow (const String& title, Colour backgroundColour, PropertySet* settingsToUse,
                                          bool takeOwnershipOfSettings, const String& preferredDefaultDeviceName,
                                          const AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                          const Array<PluginInOuts>& constrainToConfiguration, bool autoOpenMidiDevices)
    : StandaloneFilterWindow (title, backgroundColour, settingsToUse, takeOwnershipOfSettings, preferredDefaultDeviceName,
                              preferredSetupOptions, constrainToConfiguration, autoOpenMidiDevices)
{
    Component::addChildComponent (audioNotice);
    resized();
}

void QvxStandaloneWindow::resized()
{
    StandaloneFilterWindow::resized();
    // Between Options (JUCE's own place for it: 8 px in, 60 px wide) and the
    // title bar's buttons, over the title, which it may hide.
    const auto bar = getTitleBarArea();
    const auto left = 8 + 60 + 8;
    auto right = bar.getRight() - 8;
    if (auto* minimise = getMinimiseButton())
        right = minimise->getX() - 8;
    audioNotice.place ({ left, bar.getY(), jmax (0, right - left), bar.getHeight() });
}

bool QvxStandaloneWindow::keyPressed (const KeyPress& key)
{
    auto* processor = pluginHolder != nullptr ? pluginHolder->processor.get() : nullptr;
    auto* editor = processor != nullptr ? dynamic_cast<ZorlinEditor*> (processor->getActiveEditor()) : nullptr;
    // A key that started in the rack and came up unanswered is not sent
    // round again.
    if (editor != nullptr && ! editor->hasKeyboardFocus (true))
        return editor->keyPressed (key);
    return StandaloneFilterWindow::keyPressed (key);
}

PopupMenu QvxStandaloneWindow::buildOptionsMenu()
{
    PopupMenu m;
    m.addItem (1, "Audio/MIDI Settings...");
    m.addSeparator();
    m.addItem (2, "Save current state...");
    m.addItem (3, "Load a saved state...");
    m.addSeparator();
    m.addItem (4, "Reset to default state");
    return m;
}

void QvxStandaloneWindow::buttonClicked (Button*)
{
    Component::SafePointer<QvxStandaloneWindow> safeThis (this);
    buildOptionsMenu().showMenuAsync (PopupMenu::Options(), [safeThis] (int result)
    {
        if (safeThis == nullptr || result == 0)
            return;
        if (result == 2)
            safeThis->askUserToSaveState();
        else if (result == 3)
            safeThis->askUserToLoadState();
        else
            safeThis->handleMenuResult (result);
    });
}

void QvxStandaloneWindow::chooseStateFile (const String& title, int flags,
                                           std::function<void (StandalonePluginHolder&, const File&)> use)
{
    auto& holder = *pluginHolder;
    holder.stateFileChooser = std::make_unique<FileChooser> (title, holder.getLastFile(),
                                                             StandalonePluginHolder::getFilePatterns ({}));
    Component::SafePointer<QvxStandaloneWindow> safeThis (this);
    holder.stateFileChooser->launchAsync (flags | FileBrowserComponent::canSelectFiles,
                                          [safeThis, use = std::move (use)] (const FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (safeThis == nullptr || file == File())
            return;

        auto& chosenBy = *safeThis->pluginHolder;
        chosenBy.setLastFile (chooser);
        use (chosenBy, file);
    });
}

void QvxStandaloneWindow::askUserToSaveState()
{
    chooseStateFile (TRANS ("Save current state"),
                     FileBrowserComponent::saveMode | FileBrowserComponent::warnAboutOverwriting,
                     [] (StandalonePluginHolder& holder, const File& file)
    {
        MemoryBlock data;
        holder.processor->getStateInformation (data);
        if (const auto written = zorlin::fileWrite::replace (file, data); ! written)
            AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, TRANS ("Error whilst saving"),
                                              "Couldn't write to the specified file: " + written.problem + ".");
    });
}

void QvxStandaloneWindow::askUserToLoadState()
{
    chooseStateFile (TRANS ("Load a saved state"), FileBrowserComponent::openMode,
                     [] (StandalonePluginHolder& holder, const File& file)
    {
        auto* processor = dynamic_cast<ZorlinProcessor*> (holder.processor.get());
        MemoryBlock data;
        const auto read = zorlin::fileRead::read (file, qorv::PatchLibrary::maxFileBytes, data);
        if (processor == nullptr || ! read.ok())
        {
            AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                              "Couldn't read from the specified file: " + read.problem
                                                  + ". Your current patch is still open.");
            return;
        }
        if (! processor->loadSavedState (data.getData(), (int) data.getSize()))
        {
            AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, "State could not be loaded",
                                              "The file is not a saved Tidewell state. Your current patch is still open.");
            return;
        }
        if (auto* editor = dynamic_cast<ZorlinEditor*> (processor->getActiveEditor()))
            editor->refreshPatchAppearance();
    });
}

//==============================================================================
PropertiesFile::Options QvxStandaloneApp::settingsOptions (int copy)
{
    PropertiesFile::Options options;
    options.applicationName = "Tidewell";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    // JUCE's own save writes through a stream that takes a write cut short
    // by a full disk for success, and would put a truncated file in place
    // of a good one: this file is written only by settingsFile::save (after
    // every patch change that reaches the auto-save, and at quit).
    options.doNotSave = true;
    if (copy > 1)
    {
        // Beside the first copy's file: ~/.Tidewell/Tidewell-2.settings
        // (elsewhere the folder does not follow the name anyway).
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "." + options.applicationName;
       #endif
        options.applicationName = "Tidewell-" + String (copy);
    }
    return options;
}

QvxStandaloneApp::QvxStandaloneApp()
{
    instance = std::make_unique<zorlin::InstanceLock> (settingsOptions().getDefaultFile().getParentDirectory(), "Tidewell");
    appProperties.setStorageParameters (settingsOptions (instance->number()));
}

QvxStandaloneApp::~QvxStandaloneApp()
{
    deviceWatch = nullptr;
    autoSave = nullptr;
    xEvents = nullptr;
    tooltips = nullptr;
    windowlessHolder = nullptr;
    mainWindow = nullptr;
    windowsOnScreen = nullptr;
    quitSignals = nullptr;
}

PropertySet* QvxStandaloneApp::holderSettings()
{
    if (sessionOnlySettings != nullptr)
        return sessionOnlySettings.get();
    return appProperties.getUserSettings();
}

StandalonePluginHolder* QvxStandaloneApp::liveHolder() const
{
    if (mainWindow != nullptr)
        return mainWindow->pluginHolder.get();
    return windowlessHolder.get();
}

void QvxStandaloneApp::watchAudioDevice()
{
    auto* holder = liveHolder();
    if (holder == nullptr)
        return;
    // The channels the holder asked for when it opened the device.
    deviceWatch = std::make_unique<zorlin::AudioDeviceWatch> (
        holder->deviceManager, holder->getNumInputChannels(), holder->getNumOutputChannels(),
        [this] (zorlin::AudioDeviceState state)
        {
            if (auto* window = dynamic_cast<QvxStandaloneWindow*> (mainWindow.get()))
                window->showAudioState (state);
        });
}

StandaloneFilterWindow* QvxStandaloneApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    auto* window = new QvxStandaloneWindow ("Tidewell",
                                            LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                            holderSettings(), false, {}, nullptr, {}, false);
    window->setLookAndFeel (&windowLook);

    // The window was centred, or put back where it last stood, before it
    // took its resizable border, which grew it past the place it was given:
    // a window as large as the screen then hung off its bottom or right
    // edge. It is placed again at the size it has now.
    const auto* settings = holderSettings();
    const auto restored = settings != nullptr && settings->containsKey ("windowX") && settings->containsKey ("windowY");
    zorlin::screenFit::placeOnScreen (*window, restored ? zorlin::screenFit::Placement::nearest
                                                        : zorlin::screenFit::Placement::centred);
    return window;
}

StandalonePluginHolder* QvxStandaloneApp::createPluginHolder()
{
    return new StandalonePluginHolder (holderSettings(), false, {}, nullptr, {}, false);
}

void QvxStandaloneApp::seedOwnSettings()
{
    const auto own = settingsOptions (instance->number()).getDefaultFile();
    const auto first = settingsOptions().getDefaultFile();
    if (instance->number() == 1 || own.exists() || own.isSymbolicLink())
        return;

    // The first copy's settings as they stand: the same patch and audio
    // setup to start from, when that file is one this program reads.
    MemoryBlock bytes;
    if (! zorlin::fileRead::read (first, zorlin::settingsFile::maxBytes(), bytes).ok()
        || zorlin::settingsFile::problemWith (bytes.getData(), bytes.getSize()).isNotEmpty())
        return;
    if (const auto seeded = zorlin::fileWrite::replace (own, bytes); ! seeded)
        Logger::writeToLog ("Instance " + String (instance->number()) + ": the first copy's settings could not be copied: "
                            + seeded.problem);
}

void QvxStandaloneApp::reportOtherInstance()
{
    if (instance->number() == 1)
        return;
    const auto own = settingsOptions (instance->number()).getDefaultFile();
    const auto text = "Another Tidewell is already running on this account. So that neither saves over the other's patch, "
                      "this one keeps its patch and settings in a file of its own:\n" + own.getFullPathName()
                    + "\n\nThe first one's settings stay in:\n" + settingsOptions().getDefaultFile().getFullPathName();
    Logger::writeToLog ("Instance " + String (instance->number()) + ": settings in " + own.getFullPathName());
    if (mainWindow != nullptr)
        AlertWindow::showMessageBoxAsync (MessageBoxIconType::InfoIcon, "Tidewell is already running", text, "OK",
                                          mainWindow.get());
}

zorlin::settingsFile::Outcome QvxStandaloneApp::prepareSettingsFile()
{
    seedOwnSettings();
    const auto file = settingsOptions (instance->number()).getDefaultFile();
    zorlin::settingsFile::removeInterruptedSaves (file);

    auto outcome = zorlin::settingsFile::setAsideIfUnreadable (file, Time::getCurrentTime());
    // JUCE's reader must never see a file that failed the checks.
    if (outcome.stillThere)
        sessionOnlySettings = std::make_unique<PropertySet>();
    return outcome;
}

namespace
{
    // What became of an unreadable file, for the alert: where the old one
    // is kept and whether anything is saved while the app runs.
    String whereItWent (const zorlin::settingsFile::Outcome& outcome, const File& file)
    {
        String text;
        if (! outcome.stillThere)
            text << "The file was moved aside unchanged and is kept as:\n" << outcome.copy.getFullPathName();
        else if (outcome.copy != File())
            text << "A copy is kept as:\n" << outcome.copy.getFullPathName() << "\n\nThe file itself could not be moved from "
                 << file.getFullPathName() << ", so nothing is saved there while Tidewell runs.";
        else
            text << "The file could not be moved aside and stays unchanged at:\n" << file.getFullPathName()
                 << "\n\nNothing is saved there while Tidewell runs.";
        return text;
    }
} // namespace

void QvxStandaloneApp::reportUnreadableSettings (const zorlin::settingsFile::Outcome& outcome)
{
    const auto& preferences = appSettingsOutcome();
    if (outcome.problem.isEmpty() && preferences.problem.isEmpty())
        return;

    String text;
    if (outcome.problem.isNotEmpty())
    {
        const auto file = settingsOptions (instance->number()).getDefaultFile();
        text << "The previous settings could not be read, so Tidewell started afresh, as on its first run.\n\n"
             << whereItWent (outcome, file);
        Logger::writeToLog ("Settings file " + file.getFullPathName() + ": " + outcome.problem);
    }
    if (preferences.problem.isNotEmpty())
    {
        const auto file = appSettingsOptions().getDefaultFile();
        if (text.isNotEmpty())
            text << "\n\n";
        text << "The preferences could not be read, so Tidewell uses its default preferences.\n\n"
             << whereItWent (preferences, file);
        Logger::writeToLog ("Preferences file " + file.getFullPathName() + ": " + preferences.problem);
    }

    if (mainWindow != nullptr)
        AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, "Settings could not be read", text, "OK",
                                          mainWindow.get());
    else
        Logger::writeToLog (text);
}

void QvxStandaloneApp::initialise (const String&)
{
    // API keys pass through this process's memory: no core file of a crash,
    // and no other program of the user, may read it. For the whole run,
    // since a key typed into the assistant stays in its field.
    if (! zorlin::ai::protectProcessMemory())
        Logger::writeToLog ("Could not protect the process memory from core files.");

    // Request folders of an assistant run this app's earlier start did not
    // live to tidy (it was killed); a running instance's are kept.
    Thread::launch ([] { zorlin::ai::privateFolders::removeStale (zorlin::ai::privateFolders::root()); });
    // Runs such a start left "Generating" read as interrupted before the
    // assistant's history is first read.
    zorlin::AiPromptHistory::markInterruptedAtStart (zorlin::AiPromptHistory::defaultFolder());

    quitSignals = std::make_unique<zorlin::QuitSignals> ([this] { systemRequestedQuit(); });
    const auto settings = prepareSettingsFile();
    // The preferences are judged now, before the first library use reads them.
    appSettings();

    // Before the window opens: its peer picks its frame rate as it is made.
    zorlin::assumeRefreshRateWhereUnknown();
    windowsOnScreen = std::make_unique<zorlin::screenFit::WindowsOnScreen>();
    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (true);
        windowsOnScreen->watch (*mainWindow, zorlin::screenFit::Placement::nearest);
        // What task bars and window switchers show for the window.
        if (auto* peer = mainWindow->getPeer())
            peer->setIcon (zorlin::appIcon (128));
        tooltips = std::make_unique<zorlin::TooltipHost> (700);
    }
    else
    {
        windowlessHolder.reset (createPluginHolder());
    }
    xEvents = std::make_unique<zorlin::XEventPump> (mainWindow.get());
    watchAudioDevice();

    if (sessionOnlySettings == nullptr)
    {
        // Without a stored state (a first start, a file set aside) the patch
        // the app starts with is on no disk yet.
        const auto fileHoldsState = holderSettings()->containsKey ("filterState");
        autoSave = std::make_unique<zorlin::StateAutoSave> (
            [this]() -> ZorlinProcessor*
            {
                auto* holder = liveHolder();
                return holder != nullptr ? dynamic_cast<ZorlinProcessor*> (holder->processor.get()) : nullptr;
            },
            [this] (const MemoryBlock& state)
            {
                // What the holder's savePluginState stores, then the file's
                // atomic write.
                holderSettings()->setValue ("filterState", state.toBase64Encoding());
                return saveSettings();
            },
            fileHoldsState, zorlin::StateAutoSave::defaultDelayMs,
            [this] (const String& reason) { reportFailedAutoSave (reason); });
    }

    reportUnreadableSettings (settings);
    reportOtherInstance();
}

void QvxStandaloneApp::shutdown()
{
    // An interrupt (Ctrl+C in a terminal) quits without asking
    // systemRequestedQuit first; the patch is kept all the same.
    savePluginStates();
    deviceWatch = nullptr;
    autoSave = nullptr;
    patchChooser = nullptr;
    xEvents = nullptr;
    tooltips = nullptr;
    windowlessHolder = nullptr;
    mainWindow = nullptr;
    windowsOnScreen = nullptr;
    if (const auto problem = saveSettings(); problem.isNotEmpty() && ! quitAnyway)
        Logger::writeToLog ("Saving at quit failed: " + problem + ". " + whatIsKept());
    appProperties.saveIfNeeded();

    // An assistant run that was going was told to stop with its panel: its
    // agent's process tree and request folder go before the app does.
    // Bounded: should that take longer, the tree's keeper finishes the job.
    zorlin::AiPatchJob::waitUntilNoneLiving (2000);
}

void QvxStandaloneApp::savePluginStates()
{
    if (windowlessHolder != nullptr)
        windowlessHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
}

String QvxStandaloneApp::saveSettings()
{
    // While an unreadable file could not be moved, nothing is written by design.
    if (sessionOnlySettings != nullptr)
        return {};
    // A file that holds every change already is not written again.
    if (auto* settings = appProperties.getUserSettings())
        return settings->needsToBeSaved() ? zorlin::settingsFile::save (*settings) : String();
    return "the settings file cannot be opened";
}

String QvxStandaloneApp::whatIsKept() const
{
    const auto file = settingsOptions (instance->number()).getDefaultFile();
    if (file.existsAsFile())
        return "The settings saved before are unchanged in:\n" + file.getFullPathName();
    return "No earlier settings file exists at:\n" + file.getFullPathName();
}

void QvxStandaloneApp::reportFailedAutoSave (const String& reason)
{
    const auto text = "Tidewell could not save your patch: " + reason + ".\n\n" + whatIsKept()
                    + "\n\nYour patch stays open. Tidewell tries again from time to time, and when you quit.";
    Logger::writeToLog ("Auto-save failed: " + reason);
    if (mainWindow != nullptr)
        AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, "Patch not saved", text, "OK", mainWindow.get());
}

void QvxStandaloneApp::askAfterFailedSave (const String& reason)
{
    Logger::writeToLog ("Saving at quit failed: " + reason);
    const auto text = "Tidewell could not save your patch before quitting: " + reason + ".\n\n" + whatIsKept()
                    + "\n\nSave the patch as a file somewhere else, or quit and lose the changes since the last save.";
    auto* alert = new AlertWindow ("Patch not saved", text, MessageBoxIconType::WarningIcon, mainWindow.get());
    alert->addButton ("Save Patch Elsewhere...", 1, KeyPress (KeyPress::returnKey));
    alert->addButton ("Quit Anyway", 2, KeyPress ('q'));
    alert->addButton ("Don't Quit", 0, KeyPress (KeyPress::escapeKey));
    quitAlert = alert;
    answeringFailedSave = true;
    alert->enterModalState (true, ModalCallbackFunction::create ([this, reason] (int choice)
    {
        quitAlert = nullptr;
        answeringFailedSave = choice == 1;
        if (choice == 2)
        {
            quitAnyway = true;
            quit();
        }
        else if (choice == 1)
        {
            savePatchElsewhere (reason);
        }
    }), true);
}

void QvxStandaloneApp::savePatchElsewhere (const String& reason)
{
    auto* holder = liveHolder();
    auto* processor = holder != nullptr ? dynamic_cast<ZorlinProcessor*> (holder->processor.get()) : nullptr;
    if (processor == nullptr)
    {
        answeringFailedSave = false;
        return;
    }

    const auto name = qorv::PatchLibrary::fileNameFor (processor->apvts.state["patchName"].toString());
    const auto suggested = qorv::PatchLibrary::child (File::getSpecialLocation (File::userHomeDirectory), name + ".zrack");
    patchChooser = std::make_unique<FileChooser> ("Save the patch elsewhere", suggested, "*.zrack");
    patchChooser->launchAsync (FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                                   | FileBrowserComponent::warnAboutOverwriting,
                               [this, reason] (const FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        auto* live = liveHolder();
        auto* p = live != nullptr ? dynamic_cast<ZorlinProcessor*> (live->processor.get()) : nullptr;
        answeringFailedSave = false;
        if (file == File() || p == nullptr)
        {
            // Cancelled: the question stands.
            askAfterFailedSave (reason);
            return;
        }
        // Quits only once the patch is whole on the disk.
        const auto target = file.withFileExtension ("zrack");
        auto xml = p->createPatchXml();
        const auto written = xml != nullptr ? zorlin::PatchArchive::write (target, *xml)
                                            : zorlin::fileWrite::Result::failed ("the patch could not be read from the rack");
        if (written)
        {
            quitAnyway = true;
            quit();
            return;
        }
        askAfterFailedSave ("the patch could not be written to " + target.getFullPathName() + " either (" + written.problem + ")");
    });
}

void QvxStandaloneApp::systemRequestedQuit()
{
    // The user is answering the question about a failed save.
    if (answeringFailedSave)
    {
        if (quitAlert != nullptr)
            quitAlert->toFront (true);
        return;
    }

    savePluginStates();

    // Dialogs and menus close first; the quit is retried until none is left.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    // The file is written now, so that a failure can still be told: after
    // quit() there is no window to tell it in.
    if (const auto problem = saveSettings(); problem.isNotEmpty() && mainWindow != nullptr)
    {
        askAfterFailedSave (problem);
        return;
    }
    quit();
}

} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::QvxStandaloneApp();
}
