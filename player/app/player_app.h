// The application object: one instance per user, the component runtime, the main
// dialog run modally.
#pragma once

#include <string>
#include <vector>

class CPelvorMediaPlayerApp {
public:
    // Files named on the command line are loaded as a drop would load them.
    explicit CPelvorMediaPlayerApp(std::vector<std::string> files = {});

    // Runs the player; FALSE always (the application ends when the dialog does).
    int InitInstance();

private:
    std::vector<std::string> m_files;
};
