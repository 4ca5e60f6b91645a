/*
 * Helpers for tests that run the built game program: they pack archives into a game folder, build
 * the environment a run gets, and either run the program to its end through a shell or keep it
 * running as a forked child whose merged stdout and stderr arrive through a nonblocking pipe. A
 * RunningProgram keeps the child's pid, the pipe's read end, the text read so far and whether the
 * child was reaped; readOutput fills the text, hasEnded reaps the child and sets exitCode, and
 * every wait is a polling loop over these two. XvfbDisplay and WindowManager start an X server and
 * an openbox for tests that need a real display.
 */
#include "ProgramRun.h"

#include <kavro/ArchiveKey.h>
#include <kavro/Wpk2Writer.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrvaneTest
{

void GameFolder::pack(const std::string& archive, const Files& files) const
{
    // Each file's text is copied byte for byte into the archive; ASSERT_TRUE in this void function
    // returns from it on a failed write and fails the test.
    Kavro::Wpk2Writer writer(Kavro::BuildArchiveKey());
    for (const auto& [name, content] : files) writer.add(name, std::vector<uint8_t>(content.begin(), content.end()));
    std::string error;
    ASSERT_TRUE(writer.writeFile(dir.file(archive), &error)) << error;
}

namespace
{

// The variables a run sets and those it removes.
struct Environment
{
    // A map, so the variables come out sorted by name and a later entry for a name replaces an
    // earlier one.
    std::map<std::string, std::string> set;
    std::vector<std::string> removed;
};

// Extras are applied after the defaults, so they win: "NAME=value" sets, a bare "NAME" removes and
// also erases any default of that name, as a bare "ALSOFT_CONF" drops the sound configuration set
// below.
Environment programEnvironment(const std::string& runtimeFolder, const std::vector<std::string>& extraEnvironment,
                               const std::string& display)
{
    // A sound device that plays into nothing: without any, the program warns in a box that waits for
    // a click when there is a display.
    const std::string soundConfig = runtimeFolder + "/alsoft.conf";
    // Written afresh on each call, replacing any earlier file in the runtime folder.
    std::ofstream(soundConfig) << "[general]\ndrivers=wave\n[wave]\nfile=/dev/null\n";
    Environment environment;
    environment.set = {{"SDL_AUDIODRIVER", "dummy"},
                       {"ALSOFT_DRIVERS", "wave"},
                       {"ALSOFT_CONF", soundConfig},
                       {"XDG_RUNTIME_DIR", runtimeFolder}};
    environment.removed = {"WAYLAND_DISPLAY"};
    // An empty display means a headless run on the offscreen driver; otherwise DISPLAY names the
    // given server and an SDL_VIDEODRIVER inherited from the test's own environment is dropped.
    if (display.empty())
    {
        environment.removed.push_back("DISPLAY");
        environment.set["SDL_VIDEODRIVER"] = "offscreen";
    }
    else
    {
        environment.removed.push_back("SDL_VIDEODRIVER");
        environment.set["DISPLAY"] = display;
    }
    for (const std::string& variable : extraEnvironment)
    {
        const size_t equals = variable.find('=');
        if (equals != std::string::npos)
            environment.set[variable.substr(0, equals)] = variable.substr(equals + 1);
        else
        {
            environment.set.erase(variable);
            environment.removed.push_back(variable);
        }
    }
    return environment;
}

} // namespace

// Runs the program through a shell as "env -u NAME ... 'NAME=value' ... timeout -s KILL N
// 'program' 'folder' 2>&1" and reads its merged output until the pipe closes, so the call blocks
// until the program ends or is killed.
ProgramResult runProgram(const std::string& gameFolder, const std::string& runtimeFolder, int timeoutSeconds,
                         const std::vector<std::string>& extraEnvironment, const std::string& display)
{
    const Environment environment = programEnvironment(runtimeFolder, extraEnvironment, display);
    std::string command = "env";
    for (const std::string& name : environment.removed) command += " -u " + name;
    for (const auto& [name, value] : environment.set) command += " '" + name + "=" + value + "'";
    command += " ";
    command += "timeout -s KILL " + std::to_string(timeoutSeconds) + " '" ORVANE_PROGRAM "' '" + gameFolder +
               "' 2>&1";
    ProgramResult result;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the result is returned as it was constructed.
    if (!pipe) return result;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, count);
    const int status = pclose(pipe);
    // The exit status is narrowed to a signed byte: a status of 255 becomes -1. A shell that ended
    // by a signal leaves exitCode as constructed.
    if (WIFEXITED(status)) result.exitCode = static_cast<int8_t>(WEXITSTATUS(status));
    return result;
}

namespace
{

// The prefix of the line a display run prints at its first presented frame.
const std::string FirstFrameStamp = "orvane-first-present ";

std::vector<std::string> withFirstFrameStamp(std::vector<std::string> environment, const std::string& display)
{
    // Only display runs ask for the stamp; waitForFirstFrame depends on it.
    if (!display.empty())
        environment.push_back("ORVANE_PRESENT_STAMP=1");
    return environment;
}

// Takes the first-frame stamp's whole line out of the output; whether it was there.
bool takeFirstFrameStamp(std::string& output)
{
    const size_t at = output.find(FirstFrameStamp);
    const size_t end = at == std::string::npos ? at : output.find('\n', at);
    // Only a complete line counts: a stamp whose newline has not arrived yet stays and is found on
    // a later read. Everything from the prefix through the newline goes, so text before the prefix
    // on that line is kept.
    if (end == std::string::npos)
        return false;
    output.erase(at, end + 1 - at);
    return true;
}

} // namespace

RunningProgram::RunningProgram(const std::string& gameFolder, const std::string& runtimeFolder,
                               const std::vector<std::string>& extraEnvironment, const std::string& display)
{
    const Environment environment =
        programEnvironment(runtimeFolder, withFirstFrameStamp(extraEnvironment, display), display);
    int pipeEnds[2];
    // Without a pipe no child is started.
    if (::pipe(pipeEnds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0)
    {
        // The program must not outlive the test; it hears the signals as a program started from a shell does.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        // Removals come before settings, so a name in both ends up set: a headless run given
        // "DISPLAY=:5" has DISPLAY removed, then set to ":5".
        for (const std::string& name : environment.removed) ::unsetenv(name.c_str());
        for (const auto& [name, value] : environment.set) ::setenv(name.c_str(), value.c_str(), 1);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        ::execl(ORVANE_PROGRAM, ORVANE_PROGRAM, gameFolder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent closes its write end so that the read end reports end of file once the child's
    // copies close; nonblocking reads let readOutput return when nothing is pending.
    output_ = pipeEnds[0];
    if (pid_ < 0) return;
    ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

RunningProgram::~RunningProgram()
{
    // A child not yet reaped is killed and waited for, so none is left running or unreaped.
    if (pid_ > 0 && !ended_)
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

void RunningProgram::readOutput()
{
    char buffer[4096];
    ssize_t count;
    while (output_ >= 0 && (count = ::read(output_, buffer, sizeof buffer)) > 0) output.append(buffer, size_t(count));
    // The stamp is looked for only until found once; a later stamp line stays in the output.
    if (!firstFrameShown_) firstFrameShown_ = takeFirstFrameStamp(output);
}

bool RunningProgram::waitFor(const std::function<bool()>& seen, int timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The output is read before each check. With a timeout of 0 a wait that is not met at once
    // fails, which lets a test assert that something has not happened yet.
    for (readOutput(); !seen(); readOutput())
    {
        if (std::chrono::steady_clock::now() > end || hasEnded()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool RunningProgram::waitForOutput(const std::string& text, int timeoutSeconds, size_t from)
{
    // from skips output a test has already looked at.
    return waitFor([&] { return output.find(text, from) != std::string::npos; }, timeoutSeconds);
}

bool RunningProgram::waitForFirstFrame(int timeoutSeconds)
{
    return waitFor([&] { return firstFrameShown_; }, timeoutSeconds);
}

void RunningProgram::signal(int number)
{
    if (pid_ > 0 && !ended_) ::kill(pid_, number);
}

// Whether a signal sent to the process waits to be taken (the "ShdPnd" mask of /proc/<pid>/status).
bool RunningProgram::signalPending(int number)
{
    // ShdPnd is a hexadecimal mask with bit number-1 for each signal: SIGTERM, 15, is bit 14,
    // 0x4000. No such line, or no readable file, reads as not pending.
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
    return false;
}

bool RunningProgram::signalTaken(int number, int timeoutSeconds)
{
    // Spins until the signal has left the pending mask or the child is known to have ended; false
    // after the timeout.
    signal(number);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!ended_ && signalPending(number))
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

void RunningProgram::signalTwiceAtOnce(int number)
{
    // Sent while the first still waits, the second would merge with it.
    signalTaken(number, 30);
    // The first signal's result is not checked: the second is sent after 30 seconds at most.
    signal(number);
}

bool RunningProgram::hasEnded()
{
    // A child never started counts as ended.
    if (pid_ <= 0 || ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    // An exit gives its status; a death by signal gives the negated signal number, so SIGKILL
    // gives -9.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return true;
}

bool RunningProgram::waitForEnd(double timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!hasEnded())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once ended, the rest of the pipe is read so output is complete.
    readOutput();
    return true;
}

namespace
{

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool haveCommand(const char* name)
{
    // The shell's "command -v" exits with 0 only when the name is found.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

void killProgramsOn(const std::string& gameFolder)
{
    const std::string program = ORVANE_PROGRAM;
    std::error_code error;
    // Only numeric entries of /proc are processes; an unreadable command line reads as empty and
    // matches nothing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readWhole(entry.path() / "cmdline");
        // The arguments are NUL-separated: the program, then the game folder.
        const std::string wanted = program + std::string(1, '\0') + gameFolder + std::string(1, '\0');
        // Kills only processes started with exactly these two arguments, the program and this game
        // folder.
        if (commandLine == wanted) kill(std::stoi(pid), SIGKILL);
    }
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Matches may overlap, since the search resumes one past the last match: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool waitForFile(const std::filesystem::path& path, int timeoutSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (!std::filesystem::exists(path))
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

namespace
{
// The display number Xvfb writes to fd once it listens, within timeoutSeconds; -1 without one.
int readDisplayNumber(int fd, int timeoutSeconds)
{
    std::string digits;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < end)
    {
        pollfd wait{fd, POLLIN, 0};
        // Polls in 100 ms steps so the deadline is checked even when nothing arrives.
        if (poll(&wait, 1, 100) <= 0) continue;
        char c;
        // End of file or a read error gives up with -1.
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return digits.empty() ? -1 : std::atoi(digits.c_str());
        digits += c;
    }
    return -1;
}
} // namespace

XvfbDisplay::XvfbDisplay()
{
    // ready_ stays false unless both tools exist, the server reports a display number and xdotool
    // can query it within 10 seconds.
    if (!haveCommand("Xvfb") || !haveCommand("xdotool")) return;
    // Xvfb picks a free display number itself and writes it once it listens: tests that start servers at
    // the same moment each get a display of their own. -noreset: a server whose last client goes (the
    // launcher, before the game's window) would restart and refuse the game meanwhile.
    int numberPipe[2];
    if (::pipe(numberPipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0)
    {
        // The server must not outlive the test, nor hold the test's output open for whoever reads it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(numberPipe[0]);
        const int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0)
        {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        const std::string fd = std::to_string(numberPipe[1]);
        // The pipe's write end is inherited across exec, which is how Xvfb can write the number to
        // the descriptor named here.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(numberPipe[1]);
    // A failed fork reads as no display number.
    const int number = pid_ < 0 ? -1 : readDisplayNumber(numberPipe[0], 10);
    close(numberPipe[0]);
    if (number < 0) return;
    // Display number 3 gives the name ":3".
    name_ = std::string(":").append(std::to_string(number));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready_ && std::chrono::steady_clock::now() < end)
    {
        ready_ = xdotool("getdisplaygeometry", 5) == 0;
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

XvfbDisplay::~XvfbDisplay()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

int XvfbDisplay::xdotool(const std::string& arguments, int timeoutSeconds) const
{
    const std::string command =
        "DISPLAY=" + name_ + " timeout " + std::to_string(timeoutSeconds) + " xdotool " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

WindowManager::WindowManager(const XvfbDisplay& display)
{
    // Starts openbox on the display and counts it as up once xdotool can read the current desktop,
    // within 10 seconds; a failed fork skips the wait.
    if (!display.ready() || !haveCommand("openbox")) return;
    pid_ = fork();
    if (pid_ == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int quiet = open("/dev/null", O_RDWR);
        if (quiet >= 0)
        {
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        setenv("DISPLAY", display.name().c_str(), 1);
        execlp("openbox", "openbox", nullptr);
        _exit(127);
    }
    // Up once it names the desktop the windows are on.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ > 0 && !ready_ && std::chrono::steady_clock::now() < end)
    {
        ready_ = display.xdotool("get_desktop", 5) == 0;
        if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

WindowManager::~WindowManager()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

int XvfbDisplay::screenshot(const std::string& pngPath) const
{
    // Captures the whole root window to a PNG with ImageMagick's import; returns its exit status,
    // or -1.
    const std::string command = "DISPLAY=" + name_ + " import -window root '" + pngPath + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace OrvaneTest
