// Resident memory of the program over a long run that makes and drops a full-screen picture, a text, a
// sound, a particle effect, a model, a light and a physics body every frame, and saves and loads every
// 300 frames (bench/soak/): a heap that fragments or a leak shows as a climb. Beside the resident memory,
// each sample takes what the program's heap has in use (reported from inside it by bench/soak/
// HeapReport.cpp), which tells a leak (in use climbs) from fragmentation (in use level, resident climbs),
// and its open files and threads. Several programs (such as an earlier build) run side by side, each in a
// game folder of its own (the soak's script over the demo's archives), headless, so that the machine's
// load falls on all alike. Flat means: after the first third, resident memory climbs no more than a few
// MiB, and so does the memory in use.
//
//   bench_heap_soak [seconds] [program...]     (default 180 s and the build's orvane; sampled every 10 s)

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ResidentMemory.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr int SampleSeconds = 10;

struct Sample
{
    long residentKb = 0; // 0 once the program has ended
    long inUseKb = 0;    // 0 when the program has not reported yet
    int files = 0;
    int threads = 0;
};

struct Run
{
    std::string program;
    fs::path folder; // the game folder; its runtime folder beside it
    pid_t pid = -1;
    std::vector<Sample> samples;
};

// A game folder of links to the demo's archives, with the soak's script archive instead of the demo's.
fs::path makeGameFolder()
{
    char folderTemplate[] = "/tmp/bench-heap-soak-XXXXXX";
    const fs::path folder = mkdtemp(folderTemplate);
    for (const fs::directory_entry& entry : fs::directory_iterator(ORVANE_DEMO_FOLDER))
        if (entry.path().extension() == ".wpk" && entry.path().filename() != "script.wpk")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    fs::create_symlink(SOAK_SCRIPT_ARCHIVE, folder / "script.wpk");
    fs::create_directory(folder / "runtime");
    return folder;
}

fs::path heapReportFile(const Run& run) { return run.folder / "heap-report"; }

pid_t start(const Run& run)
{
    const std::string runtime = (run.folder / "runtime").string();
    std::vector<std::string> environment = {"SDL_VIDEODRIVER=offscreen",
                                            "SDL_AUDIODRIVER=dummy",
                                            "ALSOFT_DRIVERS=null",
                                            "XDG_RUNTIME_DIR=" + runtime,
                                            "XDG_DATA_HOME=" + runtime,
                                            std::string("LD_PRELOAD=") + HEAP_REPORT_LIBRARY,
                                            "ORVANE_HEAP_REPORT=" + heapReportFile(run).string()};
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" &&
            std::none_of(environment.begin(), environment.end(),
                         [&](const std::string& set) { return set.rfind(name + "=", 0) == 0; }))
            environment.push_back(text);
    }
    std::vector<char*> argv = {const_cast<char*>(run.program.c_str()), const_cast<char*>(run.folder.c_str()), nullptr};
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int openFiles(pid_t pid)
{
    std::error_code error;
    const fs::directory_iterator files("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : int(std::distance(files, fs::directory_iterator()));
}

// Bytes in use in the arenas plus those in blocks of their own mappings, as the program last reported.
long inUseKb(const Run& run)
{
    std::ifstream report(heapReportFile(run));
    unsigned long long arenas = 0, mapped = 0;
    return report >> arenas >> mapped ? long((arenas + mapped) / 1024) : 0;
}

Sample sample(const Run& run)
{
    const std::string status = "/proc/" + std::to_string(run.pid) + "/status";
    return {OrvaneBench::ResidentKb(status), inUseKb(run), openFiles(run.pid),
            int(OrvaneBench::StatusValue("Threads:", status))};
}

bool running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(SampleSeconds, std::atoi(argv[1])) : 180;
    std::vector<Run> runs;
    for (int i = 2; i < argc; ++i) runs.push_back({argv[i], {}, -1, {}});
    if (runs.empty()) runs.push_back({ORVANE_PROGRAM, {}, -1, {}});
    for (Run& run : runs)
    {
        run.folder = makeGameFolder();
        run.pid = start(run);
        if (run.pid < 0)
        {
            std::fprintf(stderr, "cannot start %s\n", run.program.c_str());
            return 1;
        }
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int t = SampleSeconds; t <= seconds; t += SampleSeconds)
    {
        std::this_thread::sleep_until(begin + std::chrono::seconds(t));
        for (Run& run : runs)
            run.samples.push_back(running(run.pid) ? sample(run) : Sample{});
    }
    int status = 0;
    for (Run& run : runs)
    {
        if (running(run.pid))
        {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, nullptr, 0);
        }
        else
            status = 1;
        fs::remove_all(run.folder);
    }

    std::printf("resident memory and heap in use (MiB) of the program on the heap soak, every %d s\n  %6s",
                SampleSeconds, "s");
    for (size_t r = 0; r < runs.size(); ++r) std::printf("  p%zu resident  in use", r + 1);
    std::printf("\n");
    for (size_t s = 0; s < runs.front().samples.size(); ++s)
    {
        std::printf("  %6d", int(s + 1) * SampleSeconds);
        for (const Run& run : runs)
            std::printf("  %11.1f  %6.1f", double(run.samples[s].residentKb) / 1024.0,
                        double(run.samples[s].inUseKb) / 1024.0);
        std::printf("\n");
    }
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const std::vector<Sample>& samples = runs[r].samples;
        const Sample &first = samples.front(), &third = samples[samples.size() / 3], &last = samples.back();
        std::printf("program %zu: %s%s\n  over the last two thirds: resident %+.1f MiB, in use %+.1f MiB\n"
                    "  open files %d -> %d, threads %d -> %d\n",
                    r + 1, runs[r].program.c_str(), last.residentKb == 0 ? " (it ended early)" : "",
                    double(last.residentKb - third.residentKb) / 1024.0, double(last.inUseKb - third.inUseKb) / 1024.0,
                    first.files, last.files, first.threads, last.threads);
    }
    return status;
}
