#include "app/StandaloneApp.h"

#include "ai/PrivateFolders.h"
#include "ai/SecretMemory.h"
#include "editor/PluginEditor.h"
#include "library/PatchLibrary.h"

namespace juce
{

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
        if (result == 3)
            safeThis->askUserToLoadState();
        else
            safeThis->handleMenuResult (result);
    });
}

void QvxStandaloneWindow::askUserToLoadState()
{
    auto& holder = *pluginHolder;
    holder.stateFileChooser = std::make_unique<FileChooser> (TRANS ("Load a saved state"), holder.getLastFile(),
                                                             StandalonePluginHolder::getFilePatterns ({}));
    Component::SafePointer<QvxStandaloneWindow> safeThis (this);
    holder.stateFileChooser->launchAsync (FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles,
                                          [safeThis] (const FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        if (safeThis == nullptr || file == File())
            return;

        auto& holder = *safeThis->pluginHolder;
        holder.setLastFile (chooser);
        auto* processor = dynamic_cast<ZorlinProcessor*> (holder.processor.get());
        MemoryBlock data;
        if (processor == nullptr || file.getSize() > qorv::PatchLibrary::maxFileBytes || ! file.loadFileAsData (data))
        {
            AlertWindow::showMessageBoxAsync (MessageBoxIconType::WarningIcon, TRANS ("Error whilst loading"),
                                              TRANS ("Couldn't read from the specified file!"));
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
PropertiesFile::Options QvxStandaloneApp::settingsOptions()
{
    PropertiesFile::Options options;
    options.applicationName = "Tidewell";
    options.filenameSuffix = ".settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

QvxStandaloneApp::QvxStandaloneApp()
{
    appProperties.setStorageParameters (settingsOptions());
}

QvxStandaloneApp::~QvxStandaloneApp()
{
    autoSave = nullptr;
    windowlessHolder = nullptr;
    mainWindow = nullptr;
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

StandaloneFilterWindow* QvxStandaloneApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    return new QvxStandaloneWindow ("Tidewell",
                                    LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                    holderSettings(), false, {}, nullptr, {}, false);
}

StandalonePluginHolder* QvxStandaloneApp::createPluginHolder()
{
    return new StandalonePluginHolder (holderSettings(), false, {}, nullptr, {}, false);
}

zorlin::settingsFile::Outcome QvxStandaloneApp::prepareSettingsFile()
{
    const auto file = settingsOptions().getDefaultFile();
    zorlin::settingsFile::removeInterruptedSaves (file);

    auto outcome = zorlin::settingsFile::setAsideIfUnreadable (file, Time::getCurrentTime());
    // JUCE's reader must never see a file that failed the checks.
    if (outcome.stillThere)
        sessionOnlySettings = std::make_unique<PropertySet>();
    return outcome;
}

void QvxStandaloneApp::reportUnreadableSettings (const zorlin::settingsFile::Outcome& outcome)
{
    if (outcome.problem.isEmpty())
        return;

    const auto file = settingsOptions().getDefaultFile();
    String text = "The previous settings could not be read, so Tidewell started afresh, as on its first run.\n\n";
    if (! outcome.stillThere)
        text << "The file was moved aside unchanged and is kept as:\n" << outcome.copy.getFullPathName();
    else if (outcome.copy != File())
        text << "A copy is kept as:\n" << outcome.copy.getFullPathName() << "\n\nThe file itself could not be moved from "
             << file.getFullPathName() << ", so nothing is saved there while Tidewell runs.";
    else
        text << "The file could not be moved aside and stays unchanged at:\n" << file.getFullPathName()
             << "\n\nNothing is saved there while Tidewell runs.";

    Logger::writeToLog ("Settings file " + file.getFullPathName() + ": " + outcome.problem);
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

    quitSignals = std::make_unique<zorlin::QuitSignals> ([this] { systemRequestedQuit(); });
    const auto settings = prepareSettingsFile();

    tooltips = std::make_unique<TooltipWindow> (nullptr, 700);
    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
        mainWindow->setVisible (true);
    else
        windowlessHolder.reset (createPluginHolder());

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
                return appProperties.saveIfNeeded();
            },
            fileHoldsState);
    }

    reportUnreadableSettings (settings);
}

void QvxStandaloneApp::shutdown()
{
    // An interrupt (Ctrl+C in a terminal) quits without asking
    // systemRequestedQuit first; the patch is kept all the same.
    savePluginStates();
    autoSave = nullptr;
    windowlessHolder = nullptr;
    mainWindow = nullptr;
    tooltips = nullptr;
    appProperties.saveIfNeeded();
}

void QvxStandaloneApp::savePluginStates()
{
    if (windowlessHolder != nullptr)
        windowlessHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
}

void QvxStandaloneApp::systemRequestedQuit()
{
    savePluginStates();

    // Dialogs and menus close first; the quit is retried until none is left.
    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (100, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
    }
    else
    {
        quit();
    }
}

} // namespace juce

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new juce::QvxStandaloneApp();
}
