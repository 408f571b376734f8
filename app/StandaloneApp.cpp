#include "app/StandaloneApp.h"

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
        if (safeThis != nullptr && result != 0)
            safeThis->handleMenuResult (result);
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
    windowlessHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void QvxStandaloneApp::systemRequestedQuit()
{
    if (windowlessHolder != nullptr)
        windowlessHolder->savePluginState();

    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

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
