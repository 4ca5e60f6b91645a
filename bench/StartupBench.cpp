// Process start to the first presented frame, headless: the engine (the orvane program on the least game:
// system.wpk with its settings, 1280x720, and a main script that suspends every frame, with
// ORVANE_PRESENT_STAMP=1 and ORVANE_FRAME_LIMIT=1) against a minimal SDL2 + EGL surfaceless OpenGL 3.3
// core program presenting one cleared frame of the same size (bench_startup_peer). Both run as child
// processes, in turn, round after round; each prints the monotonic time of its first present, and the time
// from just before its spawn to that stamp is one sample. First, unmeasured, one run of each shows its
// first frame and names the shared libraries it loads (LD_DEBUG=files): the two frames are compared, and
// where they differ beyond the tolerance the bench says so and ends with status 1. Prints the median and
// range of each, the ratio of the medians with the range of the rounds' ratios, and the machine's load.
//
//   bench_startup [runs] [program...]     (default 15 runs and the build's orvane; several programs, such as
//                                           an earlier build, run in the same rounds; the game and the peer
//                                           are found where the build put them)
//   ORVANE_BENCH_SAVE=dir writes both first frames there as PNG files.

#include "PeerRuns.h"
#include "PixelCompare.h"

#include <kavro/ImageCodec.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

namespace fs = std::filesystem;

constexpr const char* StampPrefix = "orvane-first-present ";
constexpr int Width = 1280, Height = 720;
// Both clear to black and draw nothing else.
constexpr int Tolerance = 0;

long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// This process's environment with the headless drivers, the stamp, the given folders and extra set, and
// any display removed, so that both programs start the way the tests run them.
std::vector<std::string> childEnvironment(const std::string& runtimeFolder, const std::vector<std::string>& extra)
{
    std::vector<std::string> set = {"SDL_VIDEODRIVER=offscreen",
                                    "SDL_AUDIODRIVER=dummy",
                                    "ALSOFT_DRIVERS=null",
                                    "ORVANE_PRESENT_STAMP=1",
                                    "ORVANE_FRAME_LIMIT=1",
                                    "XDG_RUNTIME_DIR=" + runtimeFolder,
                                    "XDG_DATA_HOME=" + runtimeFolder};
    set.insert(set.end(), extra.begin(), extra.end());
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

struct Run
{
    double ms = -1.0;   // from the spawn to the stamp; negative when the child printed none
    std::string output; // what it wrote on stderr
};

Run runOnce(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    const long long started = monotonicNanoseconds();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
    {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        run.output.append(buffer, size_t(got));
    }
    close(pipeEnds[0]);
    if (spawned != 0)
    {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return run;
    }
    int status = 0;
    waitpid(child, &status, 0);
    const size_t at = run.output.find(StampPrefix);
    if (at == std::string::npos)
    {
        std::fprintf(stderr, "%s printed no stamp:\n%s\n", argv[0], run.output.c_str());
        return run;
    }
    const long long stamp = std::atoll(run.output.c_str() + at + std::strlen(StampPrefix));
    run.ms = double(stamp - started) / 1e6;
    return run;
}

// The libraries the dynamic linker mapped, in the order it did, from its LD_DEBUG=files report.
std::vector<std::string> loadedLibraries(const std::string& report)
{
    std::vector<std::string> names;
    for (size_t line = 0; line < report.size();)
    {
        const size_t end = std::min(report.find('\n', line), report.size());
        const std::string text = report.substr(line, end - line);
        line = end + 1;
        const size_t at = text.find("file=");
        if (at == std::string::npos || text.find("generating link map") == std::string::npos)
            continue;
        const std::string name = fs::path(text.substr(at + 5, text.find(' ', at) - at - 5)).filename().string();
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

void printLibraries(const std::string& what, const std::vector<std::string>& names)
{
    std::printf("%s (%zu):", what.c_str(), names.size());
    for (const std::string& name : names)
        std::printf(" %s", name.c_str());
    std::printf("\n");
}

std::vector<std::string> without(const std::vector<std::string>& names, const std::vector<std::string>& others)
{
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (std::find(others.begin(), others.end(), name) == others.end())
            out.push_back(name);
    return out;
}

std::vector<uint32_t> readEnginePicture(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Kavro::DecodedImage image;
    std::string error;
    if (!Kavro::DecodeImage(bytes.data(), bytes.size(), image, error) || image.width != Width ||
        image.height != Height)
        return {};
    return image.pixels;
}

std::vector<uint32_t> readPeerPicture(const fs::path& path)
{
    std::vector<uint32_t> pixels(size_t(Width) * Height);
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size() * 4)))
        return {};
    return pixels;
}

// The least game in folder: the packed settings and the main script, where the build keeps them.
void makeGame(const fs::path& folder)
{
    fs::create_directories(folder / "media" / "script");
    fs::create_symlink(STARTUP_SYSTEM_ARCHIVE, folder / "system.wpk");
    fs::create_symlink(STARTUP_MAIN_SCRIPT, folder / "media" / "script" / "main.nut");
}

// One unmeasured run of each with its first frame kept and its libraries named; false when the frames
// differ or either run failed.
bool compareFirstFrames(const std::string& engine, const std::string& game, const std::string& peer,
                        const std::string& runtimeFolder)
{
    const fs::path enginePicture = fs::path(runtimeFolder) / "engine-first.png";
    const fs::path peerPicture = fs::path(runtimeFolder) / "peer-first.bgra";
    const Run ours = runOnce({engine, game}, childEnvironment(runtimeFolder, {"LD_DEBUG=files",
                                                                              "ORVANE_CAPTURE_FRAMES=1:" +
                                                                                  enginePicture.string()}));
    const Run theirs = runOnce({peer}, childEnvironment(runtimeFolder, {"LD_DEBUG=files",
                                                                        "STARTUP_PEER_PICTURE=" +
                                                                            peerPicture.string()}));
    if (ours.ms < 0 || theirs.ms < 0)
        return false;
    const std::vector<std::string> ourLibraries = loadedLibraries(ours.output);
    const std::vector<std::string> theirLibraries = loadedLibraries(theirs.output);
    printLibraries("shared libraries " + engine + " loads", ourLibraries);
    printLibraries("shared libraries the peer loads", theirLibraries);
    printLibraries("the engine's that the peer does not load", without(ourLibraries, theirLibraries));
    printLibraries("the peer's that the engine does not load", without(theirLibraries, ourLibraries));
    return OrvaneBench::CheckPictures("first frame", "startup", Width, Height, readEnginePicture(enginePicture),
                                      readPeerPicture(peerPicture), Tolerance);
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<std::string> engines;
    for (int i = 2; i < argc; ++i)
        engines.emplace_back(argv[i]);
    if (engines.empty())
        engines.emplace_back(ORVANE_PROGRAM);
    const std::string peer = STARTUP_PEER_PROGRAM;
    char folderTemplate[] = "/tmp/bench-startup-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made)
        return 1;
    const std::string runtimeFolder = made;
    const std::string game = runtimeFolder + "/game";
    makeGame(game);
    const std::vector<std::string> environment = childEnvironment(runtimeFolder, {});
    const std::vector<std::string> peerRun = {peer};

    // The unmeasured runs also fill the page cache and the shader cache, as any earlier start would.
    bool ok = true;
    for (const std::string& engine : engines)
        ok = compareFirstFrames(engine, game, peer, runtimeFolder) && ok;
    // Rounds of one run of each program, then the peer, so that a change in the machine's load falls on all.
    std::vector<std::vector<double>> engineTimes(engines.size()), ratios(engines.size());
    std::vector<double> peerTimes;
    const double loadBefore = OrvaneBench::MachineLoad();
    for (int i = 0; i < runs && ok; ++i)
    {
        std::vector<double> round;
        for (const std::string& engine : engines)
            round.push_back(runOnce({engine, game}, environment).ms);
        const double p = runOnce(peerRun, environment).ms;
        ok = p >= 0 && std::none_of(round.begin(), round.end(), [](double t) { return t < 0; });
        peerTimes.push_back(p);
        for (size_t e = 0; e < engines.size(); ++e)
            engineTimes[e].push_back(round[e]), ratios[e].push_back(round[e] / p);
    }
    fs::remove_all(runtimeFolder);
    if (!ok)
        return 1;
    const auto row = [](const std::string& what, const std::vector<double>& times) {
        const OrvaneBench::Spread s = OrvaneBench::SpreadOf(times);
        std::printf("  %-52s %8.1f ms [%.1f-%.1f]\n", what.c_str(), s.median, s.low, s.high);
    };
    std::printf("process start to the first presented frame, headless, medians [ranges] of %d runs each, load "
                "%.1f-%.1f\n",
                runs, loadBefore, OrvaneBench::MachineLoad());
    row("SDL2 + EGL surfaceless 3.3 core, one cleared frame:", peerTimes);
    for (size_t e = 0; e < engines.size(); ++e)
    {
        row(engines[e] + " on the least game:", engineTimes[e]);
        const OrvaneBench::Spread r = OrvaneBench::SpreadOf(ratios[e]);
        std::printf("  ratio %.2f (the rounds' ratios: median %.2f [%.2f-%.2f])\n",
                    OrvaneBench::SpreadOf(engineTimes[e]).median / OrvaneBench::SpreadOf(peerTimes).median,
                    r.median, r.low, r.high);
    }
    return 0;
}
