// The progress window of work that may take long (splitting a recording, exporting AVI
// files): a line saying what is being done, a bar, and Cancel. It appears only once the
// work has run for half a second, so quick work shows nothing; Cancel, Esc or closing it
// sets a flag the work reads. GUI thread only; the window is the owner's child in the
// task bar's sense (it stays above the player).
#pragma once

#include "platform/ui/dialog.h"

#include <chrono>
#include <functional>
#include <string>

class CWorkProgress : public ui::Dialog {
public:
    static constexpr std::chrono::milliseconds kDelay{500};

    CWorkProgress();
    ~CWorkProgress() override;
    CWorkProgress(const CWorkProgress&) = delete;
    CWorkProgress& operator=(const CWorkProgress&) = delete;

    // A piece of work starts: nothing is shown yet.
    void Begin(HWND owner, const std::string& text);
    // What is done so far: the text and the fraction (0..1). The window appears once
    // the work has run for kDelay.
    void Update(const std::string& text, double fraction);
    // Shows the window if the work has run for kDelay (for work that reports seldom).
    void Tick();
    // The work is over: the window goes.
    void End();

    // How long work runs before the window appears (kDelay unless set).
    void SetDelay(std::chrono::milliseconds delay) { m_delay = delay; }

    // Called on the GUI thread the moment the user cancels (the work may run elsewhere).
    void SetCancelAction(std::function<void()> action) { m_onCancel = std::move(action); }

    bool Active() const { return m_active; }
    bool Cancelled() const { return m_cancelled; }
    bool Shown() const;

protected:
    void OnCancel() override;
    void OnOK() override {}

private:
    void Refresh();

    std::function<void()> m_onCancel;
    HWND m_owner = nullptr;
    std::chrono::milliseconds m_delay = kDelay;
    std::chrono::steady_clock::time_point m_started;
    bool m_active = false;
    bool m_cancelled = false;
    std::string m_text;
    double m_fraction = 0;
};
