// Process start to the first presented frame, headless: the engine (the orvane program on the demo
// folder, with ORVANE_PRESENT_STAMP=1 and ORVANE_FRAME_LIMIT=1) against a minimal SDL2 + EGL surfaceless
// OpenGL 3.3 core program presenting one cleared frame (bench_startup_peer). Both run as child processes,
// alternately, in the same run; each prints the monotonic time of its first present, and the time from
// just before its spawn to that stamp is one sample. Prints the median of each and their ratio.
//
//   bench_startup [runs] [program...]     (default 15 runs and the build's orvane; several programs, such as
//                                           an earlier build, run in the same rounds; the demo and the peer
//                                           are found where the build put them)

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

constexpr const char* StampPrefix = "orvane-first-present ";

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// This process's environment with the headless drivers, the stamp and the given folders set, and any
// display removed, so that both programs start the way the tests run them.
std::vector<std::string> childEnvironment(const std::string& runtimeFolder)
{
    const std::vector<std::string> set = {"SDL_VIDEODRIVER=offscreen",
                                          "SDL_AUDIODRIVER=dummy",
                                          "ALSOFT_DRIVERS=null",
                                          "ORVANE_PRESENT_STAMP=1",
                                          "ORVANE_FRAME_LIMIT=1",
                                          "XDG_RUNTIME_DIR=" + runtimeFolder,
                                          "XDG_DATA_HOME=" + runtimeFolder};
    const std::vector<std::string> removed = {"DISPLAY=", "WAYLAND_DISPLAY="};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const auto sameName = [&](const std::string& other) {
            return text.compare(0, other.find('=') + 1, other, 0, other.find('=') + 1) == 0;
        };
        if (std::none_of(set.begin(), set.end(), sameName) && std::none_of(removed.begin(), removed.end(), sameName))
            environment.push_back(text);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    return environment;
}

// Milliseconds from the spawn to the child's stamp; negative when the child printed none.
double runOnce(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    const long long started = monotonicNanoseconds();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        output.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0)
    {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return -1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const size_t at = output.find(StampPrefix);
    if (at == std::string::npos)
    {
        std::fprintf(stderr, "%s printed no stamp:\n%s\n", argv[0], output.c_str());
        return -1;
    }
    const long long stamp = std::atoll(output.c_str() + at + std::strlen(StampPrefix));
    return double(stamp - started) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<std::string> engines;
    for (int i = 2; i < argc; ++i) engines.emplace_back(argv[i]);
    if (engines.empty()) engines.emplace_back(ORVANE_PROGRAM);
    const std::string demo = ORVANE_DEMO_FOLDER, peer = STARTUP_PEER_PROGRAM;
    char folderTemplate[] = "/tmp/bench-startup-XXXXXX";
    const char* runtimeFolder = mkdtemp(folderTemplate);
    if (!runtimeFolder) return 1;
    const std::vector<std::string> environment = childEnvironment(runtimeFolder);
    const std::vector<std::string> peerRun = {peer};

    // One unmeasured run of each fills the page cache and the shader cache, as any earlier start would.
    for (const std::string& engine : engines)
        if (runOnce({engine, demo}, environment) < 0) return 1;
    if (runOnce(peerRun, environment) < 0) return 1;
    // Rounds of one run of each program, then the peer, so that a change in the machine's load falls on all.
    std::vector<std::vector<double>> engineTimes(engines.size());
    std::vector<double> peerTimes;
    for (int i = 0; i < runs; ++i)
    {
        for (size_t e = 0; e < engines.size(); ++e)
        {
            const double t = runOnce({engines[e], demo}, environment);
            if (t < 0) return 1;
            engineTimes[e].push_back(t);
        }
        const double p = runOnce(peerRun, environment);
        if (p < 0) return 1;
        peerTimes.push_back(p);
    }
    std::filesystem::remove_all(runtimeFolder);
    const auto row = [](const std::string& what, const std::vector<double>& times) {
        std::printf("  %-52s %8.1f ms (%.1f .. %.1f)\n", what.c_str(), median(times),
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
    };
    std::printf("process start to the first presented frame, headless, median of %d runs each\n", runs);
    row("SDL2 + EGL surfaceless 3.3 core, one cleared frame:", peerTimes);
    for (size_t e = 0; e < engines.size(); ++e)
    {
        row(engines[e] + " on the demo:", engineTimes[e]);
        std::printf("  ratio %.2f\n", median(engineTimes[e]) / median(peerTimes));
    }
    return 0;
}
