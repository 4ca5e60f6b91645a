// Our Squirrel interpreter against Lua 5.4 on kinds of work (bench/squirrel/<name>.nut and .lua,
// scripts that do the same operations: same iteration counts and indices, the same number of
// concatenations, calls where the other side calls). Each round runs every kind on both sides, the
// side that goes first alternating from round to round; the figures are medians and ranges over
// the rounds, and the ratio is taken round by round. Our scripts run in this process, Lua's in a
// `lua5.4` child; both times are the CPU time of compiling, running and freeing the script's work,
// which a busy machine disturbs less than wall time. Both sides must give the same result in every run, or
// the bench stops with an error. Run from a build without sanitizers:
//   build-release/bench/bench_squirrel_lua [rounds]
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <squirrel.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "PeerRuns.h"

extern char **environ;

namespace {

struct Work {
    const char *name;
    const char *what;
};

const Work kWork[] = {
    {"calls", "fib(31), recursive calls of a global"},
    {"loops", "12M integer %, 4M float +="},
    {"objects", "1.2M instances, constructor, method"},
    {"tables", "300k string keys, 8M array get/set"},
    {"strings", "400k lines: 3 concats, format, slice"},
    {"generators", "4M generator steps, 100k resumes"},
    // Each step makes and interns a new string: number text, and a copy that grows.
    {"concat", "\"k\" + i for 800k integers, appended"},
    {"grow", "s += \"x\" to 40,000 characters, 3x"},
};
constexpr int kKinds = sizeof(kWork) / sizeof(kWork[0]);
constexpr int kLongStandingKinds = 6;

struct Run {
    double seconds = 0.0;
    std::string result;
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One run of our interpreter on the source; the result is the script's return value as text.
Run RunOurs(const std::string &name, const std::string &src) {
    Run run;
    run.result = "(our run failed)";
    double start = ProcessCpuSeconds();
    HSQUIRRELVM v = sq_open(1024);
    sq_pushroottable(v);
    sqstd_register_stringlib(v);
    sqstd_register_mathlib(v);
    sq_pop(v, 1);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), static_cast<SQInteger>(src.size()), name.c_str(), SQFalse))) {
        sq_pushroottable(v);
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse))) {
            sq_tostring(v, -1);
            const SQChar *s = nullptr;
            if (SQ_SUCCEEDED(sq_getstring(v, -1, &s))) run.result = s;
        }
    }
    sq_close(v);
    run.seconds = ProcessCpuSeconds() - start;
    return run;
}

// One `lua5.4` child on the script. Like our side, the time covers compiling and running the
// script and freeing what it made (a full collection, as our side closes its VM), not the process
// start (about 9 ms of CPU time here, as much as 6 % of a kind): a wrapper measures them with
// os.clock (CPU time) and prints the figure after the script's own output.
Run RunLua(const std::string &path) {
    Run run;
    run.result = "(the Lua run failed)";
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string program = "lua5.4", flag = "-e";
    std::string wrapper = "local clock = os.clock local start = clock() dofile([==[" + path +
                          "]==]) collectgarbage() io.write(string.format('\\ncpu %.6f', clock() - start))";
    std::vector<char *> argv{program.data(), flag.data(), wrapper.data(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    if (spawned == 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    size_t timing = text.rfind("\ncpu ");
    if (timing == std::string::npos) return run;
    run.seconds = std::atof(text.c_str() + timing + 5);
    text.resize(timing);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    run.result = text;
    return run;
}

struct KindRuns {
    std::vector<double> ours, lua, ratio;
    std::string result;
};

void PrintSpread(const OrvaneBench::Spread &s, double scale, const char *format) {
    std::printf(format, s.median * scale, s.low * scale, s.high * scale);
}

double LoadAverage() {
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::string dir = SQUIRREL_BENCH_DIR;
    std::string sources[kKinds];
    for (int k = 0; k < kKinds; k++) sources[k] = ReadFile(dir + "/" + kWork[k].name + ".nut");

    double loadBefore = LoadAverage();
    KindRuns runs[kKinds];
    std::vector<double> meanSix, meanAll;
    for (int r = 0; r < rounds; r++) {
        double logSix = 0.0, logAll = 0.0;
        for (int k = 0; k < kKinds; k++) {
            Run ours, lua;
            if (r % 2 == 0) {
                ours = RunOurs(kWork[k].name, sources[k]);
                lua = RunLua(dir + "/" + kWork[k].name + ".lua");
            } else {
                lua = RunLua(dir + "/" + kWork[k].name + ".lua");
                ours = RunOurs(kWork[k].name, sources[k]);
            }
            if (ours.result != lua.result) {
                std::fprintf(stderr, "bench_squirrel_lua: %s gives %s in Squirrel but %s in Lua: the scripts do not do the same work\n",
                             kWork[k].name, ours.result.c_str(), lua.result.c_str());
                return 1;
            }
            KindRuns &kr = runs[k];
            kr.result = ours.result;
            kr.ours.push_back(ours.seconds);
            kr.lua.push_back(lua.seconds);
            kr.ratio.push_back(ours.seconds / lua.seconds);
            logAll += std::log(kr.ratio.back());
            if (k < kLongStandingKinds) logSix += std::log(kr.ratio.back());
        }
        meanSix.push_back(std::exp(logSix / kLongStandingKinds));
        meanAll.push_back(std::exp(logAll / kKinds));
    }
    double loadAfter = LoadAverage();

    std::printf("%d alternated rounds, CPU time, median [range]; load average %.1f before, %.1f after\n", rounds,
                loadBefore, loadAfter);
    std::printf("%-11s %-38s %-22s %-22s %-20s %s\n", "kind", "work (same on both sides)", "ours ms", "Lua ms",
                "ours/Lua", "result");
    for (int k = 0; k < kKinds; k++) {
        std::printf("%-11s %-38s ", kWork[k].name, kWork[k].what);
        PrintSpread(OrvaneBench::SpreadOf(runs[k].ours), 1000.0, "%6.1f [%6.1f-%6.1f] ");
        PrintSpread(OrvaneBench::SpreadOf(runs[k].lua), 1000.0, "%6.1f [%6.1f-%6.1f] ");
        PrintSpread(OrvaneBench::SpreadOf(runs[k].ratio), 1.0, "%5.2f [%5.2f-%5.2f]   ");
        std::printf("%s\n", runs[k].result.c_str());
    }
    std::printf("%-50s %45s", "geometric mean of the ratios, first six kinds", "");
    PrintSpread(OrvaneBench::SpreadOf(meanSix), 1.0, "%5.2f [%5.2f-%5.2f]\n");
    std::printf("%-50s %45s", "geometric mean of the ratios, all kinds", "");
    PrintSpread(OrvaneBench::SpreadOf(meanAll), 1.0, "%5.2f [%5.2f-%5.2f]\n");
    return 0;
}
