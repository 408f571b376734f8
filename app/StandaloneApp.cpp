#include "app/StandaloneApp.h"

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
    windowlessHolder = nullptr;
    mainWindow = nullptr;
}

StandaloneFilterWindow* QvxStandaloneApp::createWindow()
{
    if (Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    return new QvxStandaloneWindow ("Tidewell",
                                    LookAndFeel::getDefaultLookAndFeel().findColour (ResizableWindow::backgroundColourId),
                                    appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

StandalonePluginHolder* QvxStandaloneApp::createPluginHolder()
{
    return new StandalonePluginHolder (appProperties.getUserSettings(), false, {}, nullptr, {}, false);
}

void QvxStandaloneApp::initialise (const String&)
{
    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
        mainWindow->setVisible (true);
    else
        windowlessHolder.reset (createPluginHolder());
}

void QvxStandaloneApp::shutdown()
{
    // An interrupt (Ctrl+C in a terminal) quits without asking
    // systemRequestedQuit first; the patch is kept all the same.
    savePluginStates();
    windowlessHolder = nullptr;
    mainWindow = nullptr;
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
