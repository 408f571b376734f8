// What the assistant panel does with a request: starting, following and
// cancelling a run, hearing its preview, keeping or discarding it, the
// prompt history and draft, connection checks and the toolbar's AI rolls.

#include "ai/AiPatchWindow.h"

#include "ai/ApiPatchClient.h"
#include "ai/Keep.h"
#include "ai/Prompt.h"
#include "engine/PluginProcessor.h"
#include "generator/Animator.h"
#include "library/PatchArchive.h"

namespace zorlin
{

namespace
{
    // Outcome texts shared by several paths: unchanged for cancel and discard, previewText once a
    // candidate is ready, couldNotFinish when a run or its setup ends without a message of its
    // own.
    const juce::String unchanged ("Your patch is unchanged.");
    const juce::String previewText ("Use After to hear it, then Apply + save to change the rack.");
    const juce::String couldNotFinish ("The request could not finish. Your prompt is saved and your patch is unchanged.");

    // True only on an exact match with an id in ai::patchModels. It refuses an agent run whose
    // model the table does not list, and restoreEntry uses it to flag such a model.
    bool isOffered (const juce::String& model)
    {
        for (const auto& m : ai::patchModels)
            if (model == m.id)
                return true;
        return false;
    }
} // namespace

// The timer stops first so no callback runs against a panel being torn down. The draft is saved
// while the editors still hold the text.
AiPatchPanel::~AiPatchPanel()
{
    stopTimer();
    saveDraft();
    processor.stopAudition();
    // The prompt's fate is on disk first; then a job still running is told
    // to exit and frees itself, and this returns at once.
    if (entry.status == AiPromptHistory::generating)
        saveOutcome (AiPromptHistory::interrupted, AiPromptHistory::interruptedSummary);
    job.reset();
    // Detaches the panel's own lookAndFeel member, set in the constructor, before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

// Runs before every new run, check, history switch and discard. It stops the audition, drops the
// job and hides the candidate buttons, but leaves the entry and its saved status as they are.
void AiPatchPanel::dropRun()
{
    // Returns at once: a job still running is told to exit and frees itself.
    processor.stopAudition();
    job.reset();
    setCandidate (false);
}

// The processor's animator may be absent; only a present animator that is running blocks
// generation.
bool AiPatchPanel::animating() const
{
    return processor.animator != nullptr && processor.animator->running;
}

// Marks the draft unsaved and stamps the time. timerCallback saves it once 600 ms pass without
// another edit, so typing costs one write per pause rather than one per key.
void AiPatchPanel::edited()
{
    draftDirty = true;
    lastEditMs = juce::Time::getMillisecondCounterHiRes();
}

// Refusals are checked in order and only the first is shown: an empty prompt, a running animation,
// an agent model the table does not list, then the connection's own validate() text. When any of
// them applies, nothing is saved or started.
void AiPatchPanel::startGeneration (std::optional<ai::ToolbarPlan> plan)
{
    const auto prompt = promptEditor.getText().trim();
    const auto kind = connectionKind();
    const auto c = currentConnection();
    juce::String refusal;
    if (prompt.isEmpty())
        refusal = "Describe the patch or change you want.";
    else if (animating())
        refusal = "Pause Animate before generating so this patch stays stable.";
    else if (kind == 0 && ! isOffered (selectedModel()))
        refusal = "Choose an available model before generating.";
    else
        refusal = c.validate();
    if (refusal.isNotEmpty())
    {
        progressLabel.setText (refusal, juce::dontSendNotification);
        return;
    }

    // The run's settings go from the controls into a new entry, which replaces the current one and
    // is saved before any job exists. A failed save returns here and leaves the previous job as it
    // was.
    AiPromptHistory::Entry run;
    run.prompt = prompt;
    run.status = "Generating";
    // Mode id 2 is New patch and rack id 2 is Use current rack, so keepRack can only be set on a
    // new patch.
    run.fresh = modeBox.getSelectedId() == 2;
    run.applyWhenReady = applyToggle.getToggleState();
    run.keepRack = run.fresh && rackBox.getSelectedId() == 2;
    run.model = selectedModel();
    run.provider = providerName (kind);
    entry = run;
    if (const auto saved = history.saveRun (entry); ! saved)
    {
        progressLabel.setText (fileWrite::withCause ("Could not save this prompt. Check the local archive is writable.",
                                                     saved.problem),
                               juce::dontSendNotification);
        return;
    }

    // Saved as a run, so no draft is pending. The history box picks up the new row before the old
    // job is dropped.
    draftDirty = false;
    refreshHistory();
    summaryLabel.setText ({}, juce::dontSendNotification);
    dropRun();

    // The job's inputs are copied from the saved entry, so they match what history records; c
    // carries the key as typed.
    job = Job::create();
    job->fresh = entry.fresh;
    job->prompt = entry.prompt;
    job->applyWhenReady = entry.applyWhenReady;
    job->keepRack = entry.keepRack;
    job->model = entry.model;
    job->connection = c;
    job->plan = std::move (plan);
    // takeLivePatch fails when the live patch cannot be copied. The entry is then closed as Could
    // not finish, and jobFinished is set so later checks see no active run.
    if (! job->takeLivePatch (processor))
    {
        job.reset();
        jobFinished = true;
        saveOutcome ("Could not finish", couldNotFinish);
        return;
    }

    jobFinished = false;
    busy (true);
    // Kind 3, copy and paste, starts no thread yet. The request built from the offline copy goes
    // to the clipboard and into copiedRequest, and the busy job waits until pasteResponse supplies
    // the reply and starts the thread.
    if (kind == 3)
    {
        const auto request = ai::ApiPatchClient::exchangePrompt (
            ai::makePrompt (*job->processor, job->prompt, job->fresh, job->keepRack));
        juce::SystemClipboard::copyTextToClipboard (request);
        copiedRequest = request;
        awaitingPaste = true;
        pasteButton.setVisible (true);
        progressLabel.setText ("Request copied. Paste it into your AI app, then copy its full JSON reply and choose "
                               "Paste response here.",
                               juce::dontSendNotification);
        return;
    }
    progressLabel.setText ("Preparing the module guide...", juce::dontSendNotification);
    job->startThread();
}

// Ignored unless a kind-3 job is waiting for its reply.
void AiPatchPanel::pasteResponse()
{
    if (! awaitingPaste || job == nullptr)
        return;
    const auto text = juce::SystemClipboard::getTextFromClipboard();
    // Our own request still there means no reply was copied. On X11 an
    // empty clipboard reads the same way: the text falls back to the
    // primary selection, which the copy of the request took as well.
    if (text.isEmpty() || text == copiedRequest)
    {
        progressLabel.setText ("Copy the complete JSON response from your AI app first.", juce::dontSendNotification);
        return;
    }
    // The reply becomes the job's input and the thread starts; generate decodes this text instead
    // of sending a request.
    job->pasted = text;
    awaitingPaste = false;
    pasteButton.setVisible (false);
    job->startThread();
}

// Called only while a job exists. The text follows job->stage: 3 or more means review and render,
// below 2 means prompt building, and only stage 2, the wait for the AI, shows timing. Example:
// elapsed 125 and idle 50 give "2:05 elapsed" with "/ waiting", since idle has reached the
// 45-second stall mark.
juce::String AiPatchPanel::runningText() const
{
    const int stage = job->stage.load();
    if (stage >= 3)
        return "Checking routing and rendering a 24-second preview...";
    if (stage < 2)
        return "Preparing the module guide...";

    const int elapsed = job->elapsed.load();
    const int idle = job->idle.load();
    const bool stalled = idle >= 45;
    // The agent kind shows the model's table label; other kinds show the model id as typed.
    const auto name = job->connection.kind == 0 ? ai::patchModelLabel (job->model) : job->model;
    juce::String text;
    text << name << (stalled ? " / waiting" : " / generating") << " / " << elapsed / 60 << ":"
         << juce::String (elapsed % 60).paddedLeft ('0', 2) << " elapsed\n";
    if (job->sawOutput.load())
        text << "Last response update " << idle << "s ago. ";
    else
        text << "Waiting for the AI response. ";
    text << (stalled ? "Cancel is available. Times out at 3 minutes." : "You can hide this window.");
    return text;
}

// Runs ten times a second. Saving the draft does not depend on any job. Polling stops when there
// is no job, when it has finished, or while a paste is awaited.
void AiPatchPanel::timerCallback()
{
    if (draftDirty && juce::Time::getMillisecondCounterHiRes() - lastEditMs > 600.0)
        saveDraft();

    if (job == nullptr || jobFinished || awaitingPaste)
        return;

    // done is the job's last write, so once it reads true the results are complete and finishJob
    // may read them.
    if (job->done.load())
    {
        finishJob();
        return;
    }
    // A check keeps its "Checking connection..." text; only generations show running progress.
    if (! job->check)
        progressLabel.setText (runningText(), juce::dontSendNotification);
}

void AiPatchPanel::finishJob()
{
    // Set when a toolbar run's agent sign-in passed during the run. The agent then counts as ready
    // even if the generation itself failed.
    if (job->agentChecked.load())
    {
        ready = true;
        statusLabel.setText ("Codex connected / Low reasoning", juce::dontSendNotification);
    }
    jobFinished = true;
    busy (false);
    // Success is an empty job message.
    const bool ok = job->message.isEmpty();

    if (job->check)
    {
        const auto kind = job->connection.kind;
        // A failed check of an API leaves Generate usable: the service may
        // only be down for a moment. The agent must pass first.
        ready = ok || (kind != 0 && currentConnection().validate().isEmpty());
        generateButton.setEnabled (ready);
        statusLabel.setText (providerName (kind) + (ok ? " / connection checked" : " / needs attention"),
                             juce::dontSendNotification);
        progressLabel.setText (ok ? "Connection checked. Generate + apply changes the rack and saves an undoable version."
                                  : job->message,
                               juce::dontSendNotification);
        return;
    }

    // A candidate with no message becomes a preview. With applyWhenReady it is kept at once, and
    // keep() may then replace the Preview ready outcome with Applied or Needs attention.
    if (ok && job->candidate != nullptr)
    {
        setCandidate (true);
        summaryLabel.setText (job->summary, juce::dontSendNotification);
        saveOutcome ("Preview ready", previewText);
        if (job->applyWhenReady)
            keep();
        return;
    }
    // A run with no message but no candidate still counts as failed. Messages beginning
    // "Cancelled", which the job sets when the user stopped it, are filed as Cancelled; any other
    // message is filed as Could not finish.
    const auto message = ok ? couldNotFinish : job->message;
    saveOutcome (message.startsWith ("Cancelled") ? "Cancelled" : "Could not finish", message);
}

// Replaces any run, including a pending paste, with a check job that carries only the connection.
// Its result lands in finishJob's check branch.
void AiPatchPanel::startCheck()
{
    dropRun();
    awaitingPaste = false;
    pasteButton.setVisible (false);
    job = Job::create();
    job->check = true;
    job->connection = currentConnection();
    jobFinished = false;
    busy (true);
    progressLabel.setText ("Checking connection...", juce::dontSendNotification);
    job->startThread();
}

// A pending paste has no thread, so it is dropped directly and the entry is closed as Cancelled. A
// running job is only asked to exit, and finishJob records the outcome when done reads true. A
// finished job has nothing left to cancel.
void AiPatchPanel::cancelRequest()
{
    if (awaitingPaste)
    {
        awaitingPaste = false;
        pasteButton.setVisible (false);
        job.reset();
        jobFinished = true;
        busy (false);
        saveOutcome ("Cancelled", unchanged);
        return;
    }
    if (job != nullptr && ! jobFinished)
    {
        job->signalThreadShouldExit();
        progressLabel.setText ("Cancelling request... Your current patch is safe.", juce::dontSendNotification);
    }
}

void AiPatchPanel::listenBefore()
{
    // Stopping the candidate's audition is what returns playback to the live rack.
    processor.stopAudition();
    progressLabel.setText ("Listening to the current rack. Apply + save changes it.", juce::dontSendNotification);
}

void AiPatchPanel::listenAfter()
{
    // Needs a finished job with a candidate. It plays the job's rendered preview buffer, not the
    // candidate processor.
    if (job == nullptr || ! job->done.load() || job->candidate == nullptr)
        return;
    processor.auditionPatchAudio (job->preview.audio);
    progressLabel.setText ("Listening to the candidate / 24-second preview loop.", juce::dontSendNotification);
}

void AiPatchPanel::keep()
{
    // Needs a finished job holding both the before and candidate patches. The archive lives in the
    // parent of the history folder.
    if (job == nullptr || ! job->done.load() || job->candidate == nullptr || job->before == nullptr)
        return;

    const PatchArchive archive (history.getFolder().getParentDirectory());
    const auto result = ai::keep (processor, *job->before, *job->candidate, job->prompt, job->summary, archive,
                                  providerName (job->connection.kind), job->model);
    if (result.failed())
    {
        // The candidate stays: the user may listen again, discard or retry.
        saveOutcome ("Needs attention", result.getErrorMessage());
        return;
    }

    // The name is read before job.reset() frees the reply it lives in.
    const auto name = job->patch["name"].toString().trim();
    processor.stopAudition();
    setCandidate (false);
    job.reset();
    saveOutcome ("Applied", name + " is saved in AI Versions. Undo restores your previous patch.");
    // The owner hears of the changed rack, then the panel hides, which also saves the draft.
    if (onApplied)
        onApplied();
    hide();
}

void AiPatchPanel::discard()
{
    dropRun();
    saveOutcome ("Discarded", unchanged);
}

// Saves the draft and stops the audition. The job is not touched, so a run keeps going while the
// panel is hidden.
void AiPatchPanel::hide()
{
    saveDraft();
    processor.stopAudition();
    if (onHide)
        onHide();
}

void AiPatchPanel::newPrompt()
{
    // The model is read before dropRun and the entry change, because selectedModel can fall back
    // to the current entry's model.
    const auto model = selectedModel();
    saveDraft();
    dropRun();

    // A blank entry with default choices (new patch, apply when ready) is shown. It is saved as
    // the new draft once the old draft has been saved.
    AiPromptHistory::Entry fresh;
    fresh.status = {};
    fresh.fresh = true;
    fresh.applyWhenReady = true;
    fresh.keepRack = false;
    fresh.model = model;
    fresh.provider = providerName (connectionKind());
    entry = fresh;
    restoreEntry();
    // Id 0 clears the selection, because the blank entry has no row.
    historyBox.setSelectedId (0, juce::dontSendNotification);
    saveDraft();
    if (isShowing())
        promptEditor.grabKeyboardFocus();
}

void AiPatchPanel::selectHistory()
{
    const auto item = historyBox.getSelectedId();
    if (item < 1 || item > (int) entries.size() || (job != nullptr && ! jobFinished))
    {
        // A row chosen during a run: the box goes back to the run's entry.
        refreshHistory();
        return;
    }
    saveDraft();
    dropRun();
    // Box ids are row numbers plus one, so id 1 is entries[0]. The current draft is saved first,
    // then the chosen entry is shown and saved as the draft.
    entry = entries[(size_t) item - 1];
    restoreEntry();
    saveDraft();
}

// Writes the entry into the controls without notifications, so no edited() call fires and the
// draft is not marked dirty.
void AiPatchPanel::restoreEntry()
{
    promptEditor.setText (entry.prompt, false);
    modeBox.setSelectedId (entry.fresh ? 2 : 1, juce::dontSendNotification);
    rackBox.setSelectedId (entry.keepRack ? 2 : 1, juce::dontSendNotification);
    rackBox.setVisible (entry.fresh);

    // Entries from other providers have no agent model, so the box shows the table's first model.
    // An agent entry whose model is not in the table leaves no item selected and shows its id as
    // Unavailable text; selectedModel then falls back to entry.model.
    const auto model = entry.provider == "Codex" ? entry.model : juce::String (ai::patchModels[0].id);
    modelBox.setSelectedId (0, juce::dontSendNotification);
    for (size_t i = 0; i < ai::patchModels.size(); ++i)
        if (model == ai::patchModels[i].id)
            modelBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
    if (entry.provider == "Codex" && ! isOffered (entry.model))
        modelBox.setText ("Unavailable: " + entry.model, juce::dontSendNotification);

    applyToggle.setToggleState (entry.applyWhenReady, juce::dontSendNotification);
    updateGenerateLabel();
    summaryLabel.setText (entry.summary, juce::dontSendNotification);

    juce::String text;
    if (entry.prompt.isEmpty())
        text = "Check connection, then describe a new sound or an edit.";
    else
        text = "Last prompt restored. "
               + (entry.status == "Generating" ? juce::String ("Previous request was interrupted; generate again.")
                                               : entry.status);
    progressLabel.setText (text, juce::dontSendNotification);
}

// Rebuilds the box from disk, with ids equal to the row number plus one. Each row shows characters
// 5 to 15 of updated with 'T' replaced by a space, then the prompt with line breaks replaced and
// cut to 68 characters, then the status in brackets.
void AiPatchPanel::refreshHistory()
{
    entries = history.entries();
    historyBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        const auto when = e.updated.substring (5, 16).replaceCharacter ('T', ' ');
        const auto prompt = e.prompt.replaceCharacters ("\r\n", "  ").substring (0, 68);
        historyBox.addItem (when + "  " + prompt + "  [" + e.status + "]", (int) i + 1);
    }
    // The current entry's row is reselected by id; an entry without an id, such as a new draft,
    // leaves nothing selected.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entry.id.isNotEmpty() && entries[i].id == entry.id)
            historyBox.setSelectedId ((int) i + 1, juce::dontSendNotification);
}

void AiPatchPanel::saveDraft()
{
    // Copies the entry and overlays the controls' current values, so the draft keeps the entry's
    // id, status and summary.
    auto draft = entry;
    draft.prompt = promptEditor.getText();
    draft.fresh = modeBox.getSelectedId() == 2;
    draft.applyWhenReady = applyToggle.getToggleState();
    draft.keepRack = rackBox.getSelectedId() == 2;
    draft.model = selectedModel();
    draft.provider = providerName (connectionKind());
    if (const auto saved = history.saveDraft (draft); ! saved)
        progressLabel.setText (fileWrite::withCause ("Could not save prompt history. Check the local archive is writable.",
                                                     saved.problem),
                               juce::dontSendNotification);
    // Cleared even when the write failed, so the timer does not retry; only the next edit
    // schedules another save.
    draftDirty = false;
}

// Records status and summary on the current entry and writes it as a run. The label shows both on
// success, or the write error on failure; the box is refreshed either way.
void AiPatchPanel::saveOutcome (const juce::String& status, const juce::String& text)
{
    entry.status = status;
    entry.summary = text;
    if (const auto saved = history.saveRun (entry))
        progressLabel.setText (status + ". " + text, juce::dontSendNotification);
    else
        progressLabel.setText (fileWrite::withCause ("Could not save prompt history. Your current patch is safe.", saved.problem),
                               juce::dontSendNotification);
    refreshHistory();
}

void AiPatchPanel::generateFromToolbar (bool repatch)
{
    // Both refusals come before anything is saved or dropped.
    if (job != nullptr && ! jobFinished)
    {
        progressLabel.setText ("An AI request is already running. Cancel it before starting another AI roll.",
                               juce::dontSendNotification);
        return;
    }
    if (animating())
    {
        progressLabel.setText ("Pause Animate before AI generation so the patch stays stable.",
                               juce::dontSendNotification);
        return;
    }

    // A prompt typed but never sent is kept as an entry of its own before
    // the toolbar's request takes its place.
    saveDraft();
    const auto draft = history.draft();
    // The draft is kept when it has text and either the current entry was never saved as a run (no
    // id) or the draft's prompt differs from it.
    if (draft.prompt.isNotEmpty() && (entry.id.isEmpty() || draft.prompt != entry.prompt))
    {
        auto unsent = draft;
        unsent.id = {};
        unsent.status = "Draft";
        if (const auto saved = history.saveRun (unsent); ! saved)
        {
            progressLabel.setText (fileWrite::withCause ("Could not save your current prompt. Try again after checking the archive.",
                                                         saved.problem),
                                   juce::dontSendNotification);
            return;
        }
    }

    const auto model = selectedModel();
    const auto apply = applyToggle.getToggleState();
    // The plan captures the live processor and a random seed. Its prompt becomes the entry's
    // prompt, and the plan travels with the job, which constrains the reply with it.
    auto plan = ai::ToolbarPlan::capture (processor, repatch, juce::Random::getSystemRandom().nextInt());

    dropRun();

    // A roll is always a new patch, and repatch keeps the current rack. It is shown and saved as
    // the draft; startGeneration then reads those same controls back, applies its refusals and
    // saves the run.
    AiPromptHistory::Entry roll;
    roll.prompt = plan.prompt;
    roll.fresh = true;
    roll.applyWhenReady = apply;
    roll.keepRack = repatch;
    roll.model = model;
    roll.provider = providerName (connectionKind());
    entry = roll;
    restoreEntry();
    refreshHistory();
    saveDraft();
    startGeneration (std::move (plan));
}

} // namespace zorlin
