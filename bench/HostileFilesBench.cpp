// Files made to exhaust the engine: each case runs in a child process of its own and prints its wall time
// and the child's peak resident memory (the child's start-up, about a few MB, included). Goal: every case
// under 64 MB and 1 s.
//
//   bench_hostile_files [case...]      (default: all; fixture files are cached in $TMPDIR/orvane-bombs)
//   BENCH_CASE_SECONDS=N stops each case after N seconds (for a build that never ends some).
//
// Cases: jpeg, png, onepiece, index, sound, font, sprites, texts; script state files: state-stacks,
// state-outers, state-closures, state-frames, state-keys (tables whose keys share a chain, a game's own such
// table, and a spread control; the deepest key of a chain given again, beside spread keys given again),
// state-small (small files that claim much: records read again, strings copied, delegate chains walked, intern
// buckets aimed at, each beside a game's honest save of its size), state-locals (the error report of a saved
// function naming many locals, beside an ordinary error's).

#include "MedianTime.h"

#include "app/CApp.h"
#include "core/CFile.h"
#include "core/CTask.h"
#include "fs/ArchiveFileSystem.h"
#include "render/ImageCodec.h"
#include "script/CSquirrel.h"
#include "script/ReferenceTable.h"
#include "script/ScriptStateFile.h"
#include "sound/CSoundDevice.h"
#include "sprite/CSprite.h"
#include "text/CText.h"
#include "support/HostileFiles.h"
#include "support/HostileStateFiles.h"

#include "../tests/kavro/fs/Wpk2TestArchives.h"

#include <kavro/IGlyphRasterizer.h>
#include <kavro/Wpk2Archive.h>
#include <kavro/Wpk2EntryReader.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

fs::path CacheDir()
{
    const fs::path dir = fs::temp_directory_path() / "orvane-bombs";
    fs::create_directories(dir);
    return dir;
}

// A fixture file, made once and kept for later runs.
fs::path Cached(const std::string& name, const std::function<std::vector<uint8_t>()>& make)
{
    const fs::path path = CacheDir() / name;
    if (!fs::exists(path))
    {
        const std::vector<uint8_t> bytes = make();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    return path;
}

std::string Decode(const std::vector<uint8_t>& bytes)
{
    Kavro::DecodedImage image;
    std::string error;
    const bool ok = Kavro::DecodeImage(bytes.data(), bytes.size(), image, error);
    return ok ? "decoded " + std::to_string(image.width) + "x" + std::to_string(image.height) : "refused: " + error;
}

std::string Jpeg()
{
    std::vector<uint8_t> bytes = OrvaneTest::JpegOfOneColour(16, 16);
    OrvaneTest::DeclareJpegSize(bytes, 16384, 16384);
    return std::to_string(bytes.size()) + "-byte JPEG declaring 16384x16384: " + Decode(bytes);
}

std::string Png()
{
    const std::vector<uint32_t> pixels(256, 0xFF102030u);
    std::vector<uint8_t> bytes = Kavro::EncodePng(16, 16, pixels.data());
    OrvaneTest::DeclarePngSize(bytes, 16384, 16384);
    return std::to_string(bytes.size()) + "-byte PNG declaring 16384x16384: " + Decode(bytes);
}

std::string OnePiece()
{
    OrvaneTest::RawArchive claim;
    claim.tail = 2 << 20;
    Kavro::Wpk2BlockRecord record;
    record.offset = 32 + 80;
    record.storedLength = 2 << 20;
    record.packedLength = (2 << 20) - 16;
    record.decodedLength = 1u << 30;
    claim.entries.push_back({1, "claim.bin", 1u << 30, {record}});
    Kavro::Wpk2File file;
    file.openMemory(claim.build());
    Kavro::Wpk2Archive archive;
    if (archive.load(file, Kavro::BuildArchiveKey()) != Kavro::Wpk2::Ok)
        return "archive refused";
    Kavro::Wpk2EntryReader reader(archive, archive.entries()[0], file);
    uint8_t four[4];
    uint64_t copied = 0;
    const int code = reader.read(four, 4, &copied);
    return "4-byte read of a one-piece entry claiming 1 GiB over 2 MiB: code " + std::to_string(code);
}

std::string Index()
{
    const fs::path path = CacheDir() / "sparse.wpk";
    if (!fs::exists(path))
    {
        OrvaneTest::RawArchive head;
        head.entries.push_back({0, "a.txt", 5, {}});
        head.entries[0].blocks.push_back({32, 16, 5, 5});
        std::vector<uint8_t> bytes = head.build();
        for (int b = 0; b < 4; ++b)
        {
            bytes[24 + b] = b == 2 ? 0x10 : 0x00;
            bytes[28 + b] = 0xF0;
        }
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        fs::resize_file(path, uint64_t(1) << 32);
    }
    Kavro::Wpk2File file;
    if (!file.open(path.string()))
        return "cannot open";
    Kavro::Wpk2Archive archive;
    const int code = archive.load(file, Kavro::BuildArchiveKey());
    return "mount of a sparse 4 GiB file claiming it all as index: code " + std::to_string(code) + ", " +
           std::to_string(file.bytesRequested()) + " bytes read";
}

// An hour of silence at 44.1 kHz, mono Ogg Vorbis (made once, before any case is measured: the encoding
// takes a while).
fs::path HourOfSilence()
{
    return Cached("hour.ogg", [] {
        return OrvaneTest::SilentSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, int64_t(44100) * 3600);
    });
}

std::string Sound()
{
    const fs::path path = HourOfSilence();
    Kavro::IFileSystem* files = Kavro::CreateArchiveFileSystem();
    auto* device = new Kavro::CSoundDevice(files, Kavro::CSoundDevice::Output::Offline);
    const uint32_t handle = uint32_t(device->requestHandle(0, 0));
    const int code = device->open(path.c_str(), 0, handle, 1, 1);
    const std::string said = std::to_string(fs::file_size(path) / 1024) + " KB Ogg of an hour of silence opened " +
                             "in memory mode: code " + std::to_string(code) + ", duration " +
                             std::to_string(device->getDuration(handle)) + " ms" +
                             (device->isStreamed(handle) ? ", streamed" : ", decoded whole");
    device->release();
    files->release();
    return said;
}

std::string Font()
{
    Kavro::IGlyphRasterizer* rasterizer = Kavro::GetGlyphRasterizer();
    Kavro::IFontFace* face = rasterizer->createFace(4096, 400, 0, 128, "IPAexGothic");
    const Kavro::FontTextMetrics m = face->getTextMetrics();
    Kavro::GlyphMetrics glyph;
    const int size = face->getGlyphBitmap(0x3042, 2, glyph, 0, nullptr);
    std::vector<uint8_t> bitmap(size_t(std::max(size, 0)));
    face->getGlyphBitmap(0x3042, 2, glyph, uint32_t(bitmap.size()), bitmap.data());
    // The engine's glyph cache makes one texture row of cells this high, at least this wide.
    const int64_t cellBytes = int64_t(m.maxCharWidth * 135 / 100 + 16) * (m.height + 16) * 4;
    face->release();
    rasterizer->release();
    return "face asked at 4096 px: height " + std::to_string(m.height) + ", one glyph bitmap " +
           std::to_string(size) + " bytes, the engine's cell texture " + std::to_string(cellBytes >> 20) + " MB";
}

// A script state file loaded into a machine without a creator (the files hold no instances): its code, and why
// it was refused.
int Restore(HSQUIRRELVM vm, Orvane::ReferenceTable& table, const fs::path& path, std::string& failure)
{
    HSQOBJECT none;
    sq_resetobject(&none);
    Orvane::CFile file(path.c_str());
    Orvane::ScriptStateFile state(vm, table, file);
    const int code = state.restore(none, none, none);
    failure = state.failure();
    return code;
}

// Loads the state file at path into a new machine, which then closes.
int LoadState(const fs::path& path, std::string& failure)
{
    HSQUIRRELVM vm = sq_open(1024);
    Orvane::ReferenceTable table;
    const int code = Restore(vm, table, path, failure);
    table.clear();
    sq_close(vm);
    return code;
}

std::string State(const std::string& what, const std::string& name, const std::function<std::vector<uint8_t>()>& make)
{
    const fs::path path = Cached(name, make);
    std::string failure;
    const int code = LoadState(path, failure);
    const uintmax_t bytes = fs::file_size(path);
    const std::string size = bytes < 10240 ? std::to_string(bytes) + " B" : std::to_string(bytes / 1024) + " KB";
    return size + " state file of " + what + ": code " + std::to_string(code) + (failure.empty() ? "" : ", " + failure);
}

// A table whose slots give the deepest key of one long chain again 400,000 times, beside the same file with each
// spread key given again instead (the control): both loaded in this one process, in turn, median of 5 loads
// each, and the ratio of their times.
std::string RepeatedKeysBesideTheirControl()
{
    const uint32_t repeats = 400000;
    const fs::path deepest = Cached("state-keys-repeated.sav", [] {
        return OrvaneTest::RepeatedKeysState(repeats, OrvaneTest::RepeatedKey::DeepestOfTheChain);
    });
    const fs::path spread = Cached("state-keys-repeated-spread.sav", [] {
        return OrvaneTest::RepeatedKeysState(repeats, OrvaneTest::RepeatedKey::Spread);
    });
    // One load of the file at path: its time in ms.
    const auto load = [](const fs::path& path, int& code) {
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        code = LoadState(path, failure);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // Turn about, so that the machine's other work falls on both alike; the median of each.
    std::vector<double> spreadTimes, deepestTimes;
    int spreadCode = -1, deepestCode = -1;
    for (int round = 0; round < 5; round++)
    {
        spreadTimes.push_back(load(spread, spreadCode));
        deepestTimes.push_back(load(deepest, deepestCode));
    }
    std::sort(spreadTimes.begin(), spreadTimes.end());
    std::sort(deepestTimes.begin(), deepestTimes.end());
    const double spreadMs = spreadTimes[2], deepestMs = deepestTimes[2];
    const size_t chain = OrvaneTest::RepeatedKeys(repeats, OrvaneTest::RepeatedKey::Spread).size() - 2 * repeats;
    char said[400];
    std::snprintf(said, sizeof said,
                  "%ju KB state files of 400,000 spread keys, %zu in one chain, then 400,000 repeats: the chain's "
                  "deepest key (code %d) %.0f ms, spread keys (control, code %d) %.0f ms; ratio %.2f",
                  uintmax_t(fs::file_size(deepest) / 1024), chain, deepestCode, deepestMs, spreadCode, spreadMs,
                  deepestMs / spreadMs);
    return said;
}

// The state a game saves after running script in a bare machine: its whole root table.
std::vector<uint8_t> SavedByAGame(const std::string& script)
{
    const fs::path path = CacheDir() / ("saving-" + std::to_string(::getpid()) + ".sav");
    HSQUIRRELVM vm = sq_open(1024);
    HSQOBJECT none, root;
    sq_resetobject(&none);
    bool ran = SQ_SUCCEEDED(sq_compilebuffer(vm, script.c_str(), SQInteger(script.size()), "game", SQTrue));
    sq_pushroottable(vm);
    ran = ran && SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
    sq_settop(vm, 0);
    sq_pushroottable(vm);
    sq_getstackobj(vm, -1, &root);
    Orvane::ReferenceTable table;
    table.build(vm, root, none, none);
    int saved = -1;
    {
        Orvane::CFile file;
        if (ran && file.open(path.c_str(), 0, 1, 0) == 0)
        {
            saved = Orvane::ScriptStateFile(vm, table, file).save(none, none);
            file.close();
        }
    }
    table.clear();
    sq_pop(vm, 1);
    sq_close(vm);
    std::vector<uint8_t> bytes;
    if (saved == 0)
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove(path);
    return bytes;
}

// A game's honest save of about bytes bytes: a backlog of lines, each a table of its text, voice and mark.
std::vector<uint8_t> HonestSave(size_t bytes)
{
    const size_t lines = std::max<size_t>(bytes / 190, 1);
    return SavedByAGame("backlog <- [];\nfor (local i = 0; i < " + std::to_string(lines) +
                        "; i++) backlog.append({ text = \"line \" + i + \" of the story, said by someone\", "
                        "voice = i, seen = true });\n");
}

// The lines a game keeps as read, keyed by their scene's path and line: 40 chapters of 40 scenes of 30 lines
// (48,000 keys). The paths are 65 and 66 bytes long, and the table hash reads only their start and length.
std::vector<uint8_t> ReadLines()
{
    return SavedByAGame(R"(
read <- {};
for (local chapter = 1; chapter <= 40; chapter++)
    for (local scene = 1; scene <= 40; scene++)
        for (local line = 1; line <= 30; line++)
            read["media/script/scenario/chapter" + (chapter < 10 ? "0" : "") + chapter + "/scene" +
                 (scene < 10 ? "00" : "0") + scene + "_the_long_road_home.nut:" + line] <- line;
)");
}

// Calls the root table's function name so that its error reaches the engine's reporter; the report's length.
size_t ReportOf(HSQUIRRELVM vm, const char* name)
{
    Orvane::CSquirrel::clearErrorText();
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_rawget(vm, -2);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQTrue);
    sq_settop(vm, top);
    return Orvane::CSquirrel::getErrorText().size();
}

// The report of a saved function of 50,000 locals named by one 2 KB string, beside the report of an ordinary
// error: a compiled function of five locals reading a missing member (median of 3 and of 101 reports).
std::string ErrorReports()
{
    const fs::path path = Cached("state-locals.sav", [] { return OrvaneTest::ManyLocalsState(50000, 2048); });
    HSQUIRRELVM vm = sq_open(1024);
    sq_newclosure(vm, &Orvane::CSquirrel::reportRuntimeError, 0);
    sq_seterrorhandler(vm);
    Orvane::ReferenceTable table;
    std::string failure;
    const int code = Restore(vm, table, path, failure);
    const std::string ordinary = "function ordinary() { local n = 3; local ratio = 0.1; local name = \"x\";\n"
                                 "  local flag = true; local list = [1]; return n.missing }";
    sq_compilebuffer(vm, ordinary.c_str(), SQInteger(ordinary.size()), "ordinary.nut", SQTrue);
    sq_pushroottable(vm);
    sq_call(vm, 1, SQFalse, SQTrue);
    sq_poptop(vm);
    size_t ordinaryBytes = 0, savedBytes = 0;
    const double ordinaryUs = OrvaneBench::MedianMicroseconds(101, [&] { ordinaryBytes = ReportOf(vm, "ordinary"); });
    const double savedUs = OrvaneBench::MedianMicroseconds(3, [&] { savedBytes = ReportOf(vm, "scene"); });
    Orvane::CSquirrel::clearErrorText();
    table.clear();
    sq_close(vm);
    char said[400];
    std::snprintf(said, sizeof said,
                  "report of an ordinary error %.1f us, %zu bytes; of a saved function of 50,000 locals (%ju KB state "
                  "file, code %d) %.1f us, %zu bytes; ratio %.1f",
                  ordinaryUs, ordinaryBytes, uintmax_t(fs::file_size(path) / 1024), code, savedUs, savedBytes,
                  savedUs / ordinaryUs);
    return said;
}

class BenchTask : public Orvane::CTask
{
public:
    BenchTask() : CTask("BENCH") {}
    int update() override { return 0; }
    int render() override { return 0; }
};

// Creates 40,000 objects under the top task, then releases them oldest or newest first.
std::string CreateAndRelease(const char* what, bool reverse, const std::function<Orvane::CObject*(int)>& make)
{
    constexpr int Count = 40000;
    auto* app = new Orvane::CApp("bench");
    Orvane::CApp::set(app);
    auto* task = new BenchTask;
    app->taskStack.push_back(task);
    task->setServices(app);
    std::vector<Orvane::CObject*> objects;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Count; ++i)
        objects.push_back(make(i));
    if (reverse)
        std::reverse(objects.begin(), objects.end());
    const auto created = std::chrono::steady_clock::now();
    for (Orvane::CObject* object : objects)
        object->release();
    const auto released = std::chrono::steady_clock::now();
    app->taskStack.clear();
    task->release();
    Orvane::CApp::set(nullptr);
    app->release();
    const auto ms = [](auto d) { return std::to_string(int(std::chrono::duration<double, std::milli>(d).count())); };
    return std::to_string(Count) + " " + what + " created (" + ms(created - start) + " ms) and released" +
           (reverse ? " newest first (" : " oldest first (") + ms(released - created) + " ms)";
}

std::string Sprites(bool reverse)
{
    return CreateAndRelease("sprites", reverse, [](int i) -> Orvane::CObject* {
        const int32_t rect[4] = {0, 0, 16, 16};
        return new Orvane::CSprite(nullptr, {float(i % 100), float(i / 100)}, rect);
    });
}

std::string Texts(bool reverse)
{
    return CreateAndRelease("texts", reverse, [](int) -> Orvane::CObject* {
        const int32_t field[2] = {256, 64};
        return new Orvane::CText(Orvane::CApp::get(), "text", field);
    });
}

// Runs one case in a child; prints its time and the child's peak memory.
void RunCase(const std::string& name, const std::function<std::string()>& run)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(pipeFds[0]);
        // A case of a program that never ends it (a peer build) stops here.
        if (const char* seconds = std::getenv("BENCH_CASE_SECONDS"))
            ::alarm(unsigned(std::atoi(seconds)));
        const auto start = std::chrono::steady_clock::now();
        const std::string said = run();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        char line[512];
        const int n = std::snprintf(line, sizeof line, "%9.1f ms  %s", ms, said.c_str());
        (void)!::write(pipeFds[1], line, size_t(std::min<int>(n, sizeof line - 1)));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (out.empty())
        out = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "stopped at BENCH_CASE_SECONDS"
                                                                 : "died (status " + std::to_string(status) + ")";
    std::printf("%-14s %7ld MB peak %s\n", name.c_str(), usage.ru_maxrss / 1024, out.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
        {"jpeg", Jpeg},
        {"png", Png},
        {"onepiece", OnePiece},
        {"index", Index},
        {"sound", Sound},
        {"font", Font},
        {"sprites", [] { return Sprites(false); }},
        {"sprites", [] { return Sprites(true); }},
        {"texts", [] { return Texts(false); }},
        {"texts", [] { return Texts(true); }},
        {"state-stacks", [] {
             return State("8,000 coroutines declaring 33,000 slots each", "state-stacks.sav",
                          [] { return OrvaneTest::CoroutineStackPromises(8000, 33000); });
         }},
        {"state-outers", [] {
             return State("4,000 functions declaring 10,833 free variables each", "state-outers.sav",
                          [] { return OrvaneTest::FunctionPromises(4000, 10833, 0); });
         }},
        {"state-closures", [] {
             return State("8,000 closures of a function of 10,833 free variables", "state-closures.sav",
                          [] { return OrvaneTest::ClosurePromises(8000, 10833); });
         }},
        {"state-frames", [] {
             return State("100 idle coroutines naming 262,144 call frames each", "state-frames.sav",
                          [] { return OrvaneTest::CallFrameCapacityState(100, 262144); });
         }},
        // A table whose keys share one chain: each slot added walks it, until the chain reaches its bound.
        {"state-keys", [] {
             return State("100,000 float keys i * 2^32, one chain", "state-keys-floats.sav",
                          [] { return OrvaneTest::TableKeysState(100000, OrvaneTest::TableKeys::FarFloats); });
         }},
        {"state-keys", [] {
             return State("150,000 float keys i * 2^32, one chain", "state-keys-floats-150k.sav",
                          [] { return OrvaneTest::TableKeysState(150000, OrvaneTest::TableKeys::FarFloats); });
         }},
        {"state-keys", [] {
             return State("32,768 integer keys i * 2^17, one chain", "state-keys-multiples.sav",
                          [] { return OrvaneTest::TableKeysState(32768, OrvaneTest::TableKeys::PowerOfTwoMultiples); });
         }},
        {"state-keys", [] {
             return State("40,000 string keys of 64 bytes, the first 32 alike", "state-keys-strings.sav",
                          [] { return OrvaneTest::TableKeysState(40000, OrvaneTest::TableKeys::SharedPrefixStrings); });
         }},
        {"state-keys", [] {
             return State("151,552 integer keys in chains of 4,096, the most that loads", "state-keys-full-chains.sav",
                          [] { return OrvaneTest::TableKeysState(151552, OrvaneTest::TableKeys::ChainsOf4096); });
         }},
        {"state-keys", [] {
             return State("150,000 spread integer keys (control)", "state-keys-spread.sav",
                          [] { return OrvaneTest::TableKeysState(150000, OrvaneTest::TableKeys::SpreadIntegers); });
         }},
        {"state-keys", [] {
             return State("131,073 float keys in one chain, then 131,071 integers aimed at its nodes",
                          "state-keys-aimed.sav", [] {
                              return OrvaneTest::TableKeysState(1 << 18, OrvaneTest::TableKeys::IntegersAimedAtOneChain);
                          });
         }},
        {"state-keys", [] { return State("a game's 48,000 read lines keyed by path", "state-keys-paths.sav", ReadLines); }},
        {"state-keys", RepeatedKeysBesideTheirControl},
        // Small files that claim much, each beside a game's honest save of about its size.
        {"state-small", [] {
             return State("a state record ending at its start, counted 4,294,967,295 times", "state-record-loop.sav",
                          [] { return OrvaneTest::StateRecordThatEndsAtItsStart(~0u); });
         }},
        {"state-small", [] { return State("a game's honest save", "honest-tiny.sav", [] { return HonestSave(49); }); }},
        {"state-small", [] {
             return State("a function whose 1,500 literals name one 1 MB string", "state-literals.sav",
                          [] { return OrvaneTest::LiteralsNamingOneString(1500, 1 << 20); });
         }},
        {"state-small", [] {
             return State("a function whose 8,000 literals name one 1 MB string", "state-literals-8000.sav",
                          [] { return OrvaneTest::LiteralsNamingOneString(8000, 1 << 20); });
         }},
        {"state-small", [] { return State("a game's honest save", "honest-1mb.sav", [] { return HonestSave(1100000); }); }},
        {"state-small", [] {
             return State("300 tables reading one record of 100,000 slots", "state-shared-record.sav",
                          [] { return OrvaneTest::TablesSharingOneRecord(300, 100000); });
         }},
        {"state-small", [] { return State("a game's honest save", "honest-2.5mb.sav", [] { return HonestSave(2500000); }); }},
        {"state-small", [] {
             return State("4,000 nested functions read before their parent, whose literals name 10 MB", "state-nested.sav",
                          [] { return OrvaneTest::ManyNestedUnderHeavyLiterals(4000, 4000, 2500); });
         }},
        {"state-small", [] { return State("a game's honest save", "honest-0.6mb.sav", [] { return HonestSave(600000); }); }},
        {"state-small", [] {
             return State("21,700 tables with a delegator joining a chain of 43,000 delegates", "state-delegates.sav",
                          [] { return OrvaneTest::DelegateChainState(43000, 21700); });
         }},
        {"state-small", [] { return State("a game's honest save", "honest-4mb.sav", [] { return HonestSave(4000000); }); }},
        {"state-small", [] {
             return State("50,000 strings aimed at one bucket of the bare intern hash", "state-intern.sav",
                          [] { return OrvaneTest::StringsState(OrvaneTest::InternCollisions(50000, 16)); });
         }},
        {"state-small", [] {
             return State("50,000 strings of about their length (control)", "state-intern-control.sav", [] {
                 std::vector<std::string> strings;
                 for (int i = 0; i < 50000; i++)
                 {
                     strings.push_back(std::to_string(100000000 + i));
                     strings.back()[0] = 'x';
                 }
                 return OrvaneTest::StringsState(strings);
             });
         }},
        {"state-locals", ErrorReports},
    };
    HourOfSilence();
    std::printf("case           peak memory   time and result\n");
    for (const auto& [name, run] : cases)
    {
        const bool asked = argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char* a) { return name == a; });
        if (asked)
            RunCase(name, run);
    }
    return 0;
}
