#pragma once

#include "support/TempDirectory.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace OrvaneTest
{

// A game folder for the built program: archives packed with the engine's key from in-memory files.
class GameFolder
{
public:
    // name inside the archive -> content
    using Files = std::map<std::string, std::string>;

    void pack(const std::string& archive, const Files& files) const;
    const TempDirectory& directory() const { return dir; }
    std::string path() const { return dir.path().string(); }

private:
    TempDirectory dir;
};

struct ProgramResult
{
    int exitCode = -1000;
    std::string output; // stdout and stderr together
};

// Starts the built program on the folder with its own runtime folder (so its instance lock is its
// own), and waits for it for at most timeoutSeconds (then it is killed). Headless unless a display
// (an X display name) is given. extraEnvironment: "NAME=value" sets a variable, a bare "NAME" removes it.
ProgramResult runProgram(const std::string& gameFolder, const std::string& runtimeFolder, int timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment = {}, const std::string& display = {});

// The built program started on the folder as runProgram starts it, left running for the test to look at and to
// signal. Killed, if still running, on destruction. On a display it says when its game window has shown its
// first frame (ORVANE_PRESENT_STAMP), which is kept out of output.
class RunningProgram
{
public:
    RunningProgram(const std::string& gameFolder, const std::string& runtimeFolder,
                   const std::vector<std::string>& extraEnvironment = {}, const std::string& display = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // False when the program ended, or timeoutSeconds passed, before it wrote text (stdout and stderr) at or
    // after the offset from of its output.
    bool waitForOutput(const std::string& text, int timeoutSeconds, size_t from = 0);
    // False when the program ended, or timeoutSeconds passed, before its game window showed its first frame.
    bool waitForFirstFrame(int timeoutSeconds);
    void signal(int number);
    // Sends the signal and waits until the program has taken it; false when it still waits after timeoutSeconds.
    bool signalTaken(int number, int timeoutSeconds);
    // Sends the signal, and again as soon as the program has taken it: as `timeout` signals the program and
    // then its process group.
    void signalTwiceAtOnce(int number);
    // False when it is still running after timeoutSeconds.
    bool waitForEnd(double timeoutSeconds);

    // Once ended: the exit status, or minus the signal that ended it.
    int exitCode = -1000;
    // What it wrote so far.
    std::string output;

private:
    bool hasEnded();
    bool signalPending(int number);
    void readOutput();
    bool waitFor(const std::function<bool()>& seen, int timeoutSeconds);

    int pid_ = -1;
    int output_ = -1;
    bool ended_ = false;
    bool firstFrameShown_ = false;
};

// Kills every running copy of the built program started on the folder.
void killProgramsOn(const std::string& gameFolder);

// How many times part occurs in text: a line the terminal says once, or not at all.
size_t countOf(const std::string& text, const std::string& part);

// Waits until the file exists; false after timeoutSeconds.
bool waitForFile(const std::filesystem::path& path, int timeoutSeconds);

// An X server of the test's own (Xvfb), for a real window and injected input. Stopped on destruction.
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // False when Xvfb or xdotool is not installed or the server did not come up.
    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    // Runs xdotool with the arguments (shell words) on this display, for at most timeoutSeconds;
    // its exit code.
    int xdotool(const std::string& arguments, int timeoutSeconds = 20) const;
    // A PNG of the whole screen (ImageMagick's import); its exit code.
    int screenshot(const std::string& pngPath) const;

private:
    int pid_ = -1;
    std::string name_;
    bool ready_ = false;
};

// A window manager (openbox) on the test's display: it decorates and places windows as on a desktop and grants
// full screen by resizing the window, after the program has made it. Stopped on destruction.
class WindowManager
{
public:
    explicit WindowManager(const XvfbDisplay& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // False when openbox is not installed or did not come up.
    bool ready() const { return ready_; }

private:
    int pid_ = -1;
    bool ready_ = false;
};

} // namespace OrvaneTest
