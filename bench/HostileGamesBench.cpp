// Games made to exhaust the engine through its script classes. Each case is a game folder (a script and the
// files it asks for) that the orvane program runs headless on the fixed clock under an address-space cap;
// with --peer, a second program (another build of the engine, such as main's) runs the same folder
// beside it. Each run prints its peak resident memory, its wall time and how it ended (the script's own
// "case:" lines and the engine's last word). Goal: every case under 1 GB and 5 s.
//
//   bench_hostile_games [--peer PROGRAM] [--cap-mb N] [case...]
//
// The folders are made once, in $TMPDIR/orvane-hostile-games.

#include "support/HostileFiles.h"
#include "support/ParticleFileWriter.h"

#include "MovieWriter.h"

#include <kavro/ArchiveKey.h>
#include <kavro/ImageCodec.h>
#include <kavro/Limits.h>
#include <kavro/ModelFixtureWriter.h>
#include <kavro/Wpk2Writer.h>

#include <sndfile.h>
#include <zlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int TimeoutSeconds = 120;

fs::path CacheDir()
{
    return fs::temp_directory_path() / "orvane-hostile-games";
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text)
{
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file of count copies of text, written in pieces.
void WriteRepeated(const fs::path& path, const std::string& text, size_t count)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::string piece;
    for (size_t i = 0; i < 4096; ++i)
        piece += text;
    for (size_t written = 0; written < count; written += 4096)
        out.write(piece.data(), long(std::min<size_t>(4096, count - written) * text.size()));
}

// The game's folder with its settings archive (a screen of width x height) and main script; the files it needs
// are added by the case.
fs::path Game(const std::string& name, const std::string& script, int width = 320, int height = 240)
{
    const fs::path folder = CacheDir() / name;
    fs::create_directories(folder / "media/script");
    Kavro::Wpk2Writer system(Kavro::BuildArchiveKey());
    const std::string settings = "[Init]\nSCREEN_WIDTH=" + std::to_string(width) + "\nSCREEN_HEIGHT=" +
                                 std::to_string(height) + "\nWINDOW_NAME=\"Bomb\"\n";
    system.add("setting.ini", std::vector<uint8_t>(settings.begin(), settings.end()));
    std::string error;
    if (!system.writeFile((folder / "system.wpk").string(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    WriteText(folder / "media/script/main.nut", script);
    return folder;
}

// Script text: repeat(unit, count) answers unit written count times, made by doubling.
const std::string RepeatFunction = "function repeat(unit, count) {\n  local s = \"\"; local p = unit;\n"
                                   "  while (count > 0) { if (count & 1) s += p; p += p; count = count >> 1; }\n"
                                   "  return s;\n}\n";

// A script that prints what each call answered and then runs frames frames.
std::string Script(const std::string& body, int frames)
{
    return "function say(what, result) { print(\"case: \" + what + \" \" + result + \"\\n\"); }\n" + body +
           "\nfor (local i = 0; i < " + std::to_string(frames) + "; i++) ::suspend();\nsay(\"frames\", \"done\");\n";
}

Orvane::Particle::CParticleParameter Definition(const char* name, int32_t count)
{
    Orvane::Particle::CParticleParameter d = OrvaneTest::plainParticleDefinition(count);
    std::strcpy(d.record.particle_name, name);
    return d;
}

const std::string ParticleScript = "local p = SQParticle(\"p\");\nsay(\"create\", p.create(\"bomb\", 0));\np.begin();";

// A definition whose three child blocks name the file itself: made at creation (level 0) or by each
// particle (level 1).
fs::path ParticleNamingItself(const std::string& name, int32_t level, int32_t count)
{
    Orvane::Particle::CParticleParameter d = Definition("bomb", count);
    OrvaneTest::nameParticleChildren(d, "bomb", level);
    const fs::path folder = Game(name, Script(ParticleScript, 30));
    OrvaneTest::writeParticleFile(folder, "bomb", OrvaneTest::particleFileBytes(d));
    return folder;
}

fs::path ParticleAnimation(const std::string& name, size_t megabytes)
{
    Orvane::Particle::CParticleParameter d = Definition("bomb", 10);
    std::strcpy(d.record.animation_filename, "anim/a.csv");
    const fs::path folder = Game(name, Script(ParticleScript, 10));
    OrvaneTest::writeParticleFile(folder, "bomb", OrvaneTest::particleFileBytes(d));
    WriteRepeated(folder / "anim/a.csv", "10,0,0,16,16\n", (megabytes << 20) / 13);
    return folder;
}

// A definition built from a script table: the all-zero one with its fields set by the lines given.
fs::path ParticleTable(const std::string& name, const std::string& fields, int frames)
{
    return Game(name, Script("local app = SQApp(\"app\");\nlocal t = app.getParticleParameter(\"\");\n"
                             "t.is_use_particle = 1; t.texture_filename = \"p.png\"; t.texture_count = 1;\n"
                             "t.texture_use_count = 1; t.texture_filename_list = [\"p.png\"];\n"
                             "t.location.use_bounding_point = 1; t.sprite.size.start.x = 1.0;\n"
                             "t.sprite.size.start.y = 1.0; t.sprite.color.start.a = 255;\n" +
                                 fields +
                                 "\nlocal p = SQParticle(\"p\");\nsay(\"createFromTable\", p.createFromTable(t, 0));\n"
                                 "p.begin();",
                             frames));
}

fs::path MorphList(const std::string& name, const std::string& unit, size_t megabytes)
{
    const fs::path folder =
        Game(name, Script("local m = SQModel(\"m\");\nsay(\"loadMorphList\", m.loadMorphList(\"morph/list.csv\"));", 5));
    WriteRepeated(folder / "morph/list.csv", unit, (megabytes << 20) / unit.size());
    return folder;
}

// A game whose script reads one text file with reader (a script statement naming "data/file.txt") and says
// what it answered; the case writes the file.
fs::path TextFileGame(const std::string& name, const std::string& reader)
{
    return Game(name, Script(reader, 5));
}

const std::string IniReader = "local ini = SQIniFileReader(\"ini\");\n"
                              "say(\"load\", ini.load(\"data/file.txt\"));\n"
                              "say(\"last key\", ini.getInt(\"s\", \"k\" + 99999, -1));";
const std::string W1Reader = "local w1 = SQW1ScriptReader(\"w1\");\n"
                             "say(\"read\", w1.read(\"data/file.txt\"));\nsay(\"lines\", w1.getLineNum());";

// A gibibyte of text (text written over and over) as data/file.txt in cg.wpk, deflated in blocks to about a
// megabyte.
fs::path GibibyteTextFile(const std::string& name, const std::string& reader, const std::string& text)
{
    const fs::path folder = TextFileGame(name, reader);
    const fs::path source = CacheDir() / "text.bin";
    WriteRepeated(source, text, (size_t(1) << 30) / text.size());
    Kavro::Wpk2Writer cg(Kavro::BuildArchiveKey());
    cg.addFile("data/file.txt", source.string(), fs::file_size(source));
    std::string error;
    if (!cg.writeFile((folder / "cg.wpk").string(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    fs::remove(source);
    return folder;
}

// An INI file at its size limit made of distinct keys, the costliest text per byte.
fs::path IniKeysAtLimit(const std::string& name)
{
    const fs::path folder = TextFileGame(name, IniReader);
    std::string text = "[s]\n";
    for (int key = 0;; ++key)
    {
        std::string line = std::to_string(key);
        line.insert(0, 1, 'k').append("=1\n");
        if (text.size() + line.size() > size_t(Kavro::MaxIniFileBytes))
            break;
        text += line;
    }
    WriteText(folder / "data/file.txt", text);
    return folder;
}

// A W1 file at its size limit made of unit written over and over.
fs::path W1AtLimit(const std::string& name, const std::string& unit)
{
    const fs::path folder = TextFileGame(name, W1Reader);
    WriteRepeated(folder / "data/file.txt", unit, size_t(Kavro::MaxW1FileBytes) / unit.size());
    return folder;
}

fs::path Boxes(const std::string& name, int count)
{
    return Game(name, Script("local app = SQApp(\"app\");\nsay(\"createPhysicsWorld\", app.createPhysicsWorld(1));\n"
                             "local bodies = [];\nlocal made = 0;\nfor (local i = 0; i < " +
                                 std::to_string(count) +
                                 "; i++) {\n  local b = SQRigidBody(\"b\" + i);\n"
                                 "  if (b.createBox(1.0, {x = 0.0, y = 1.0, z = 0.0}, {x = 1.0, y = 1.0, z = 1.0}, 1) "
                                 ">= 0) made++;\n  bodies.append(b);\n}\nsay(\"bodies made\", made);",
                             60));
}

// Physics worlds made one after another, as a loop over ids would, until one is refused.
fs::path Worlds(const std::string& name, int count)
{
    return Game(name, Script("local app = SQApp(\"app\");\nlocal made = 0;\nfor (local i = 1; i <= " +
                                 std::to_string(count) + "; i++) {\n  if (app.createPhysicsWorld(i) != 0) break;\n"
                                 "  made++;\n}\nsay(\"worlds made\", made);",
                             2));
}

// Render targets of width x height made one after another and kept, count of them.
fs::path RenderTargets(const std::string& name, int width, int height, int count)
{
    return Game(name, Script("local kept = [];\nlocal made = 0;\nfor (local i = 0; i < " + std::to_string(count) +
                                 "; i++) {\n  local r = SQSpriteRenderTarget(\"r\" + i);\n"
                                 "  if (r.create(" + std::to_string(width) + ", " + std::to_string(height) +
                                 ", 0) == 0) made++;\n  kept.append(r);\n}\nsay(\"render targets made\", made);",
                             10));
}

// A picture of width x height whose pixels do not compress, as a photograph's nearly do not: the largest file
// a picture of that size takes.
std::vector<uint8_t> NoisePng(int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (uint32_t& pixel : pixels)
    {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        pixel = uint32_t(state);
    }
    return Kavro::EncodePng(width, height, pixels.data());
}

fs::path Movie(const std::string& name, uint32_t width, uint32_t height, uint32_t fpsNumerator,
               uint32_t fpsDenominator)
{
    const fs::path folder = Game(
        name, Script("local s = SQSprite(\"s\");\nsay(\"createMovie\", s.createMovie(\"movie/m.ogv\", 0));", 10));
    OrvaneTools::MovieSpec spec;
    spec.frames = 10;
    std::vector<uint8_t> movie = OrvaneTools::WriteMovie(spec);
    OrvaneTest::DeclareMovieFrames(movie, width, height, fpsNumerator, fpsDenominator);
    WriteBytes(folder / "movie/m.ogv", movie);
    return folder;
}

fs::path SaveImage(const std::string& name, int side)
{
    const std::string size = std::to_string(side);
    const fs::path folder =
        Game(name, Script("local s = SQSprite(\"s\");\nsay(\"create\", s.create(\"image/p.png\", -1, 0, 0, 0));\n"
                          "say(\"saveImage\", s.saveImage(\"big.png\", " +
                              size + ", " + size + ", 0));",
                          2));
    const std::vector<uint32_t> pixels(64 * 64, 0xFF2080C0u);
    WriteBytes(folder / "image/p.png", Kavro::EncodePng(64, 64, pixels.data()));
    return folder;
}

// cg.wpk in folder with one entry of a gibibyte of zeros, stored as one piece (about a megabyte deflated).
void OnePieceEntry(const fs::path& folder, const std::string& entry)
{
    const fs::path zeros = CacheDir() / "zeros.bin";
    const uint64_t size = uint64_t(1) << 30;
    std::ofstream(zeros, std::ios::binary).close();
    fs::resize_file(zeros, size);
    Kavro::Wpk2Writer cg(Kavro::BuildArchiveKey());
    cg.addFile(entry, zeros.string(), size, Kavro::Wpk2Writer::OnePiece);
    std::string error;
    if (!cg.writeFile((folder / "cg.wpk").string(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    fs::remove(zeros);
}

fs::path OnePiecePicture(const std::string& name)
{
    const fs::path folder =
        Game(name, Script("local s = SQSprite(\"s\");\nsay(\"create\", s.create(\"image/bomb.png\", 0, 0, 0, 0));", 2));
    OnePieceEntry(folder, "image/bomb.png");
    return folder;
}

// A patch archive of entries small files, each one block: the game starts once it is mounted.
fs::path PatchEntries(const std::string& name, int entries)
{
    const fs::path folder = Game(name, Script("say(\"main\", \"ran\");", 2));
    Kavro::Wpk2Writer patch(Kavro::BuildArchiveKey());
    patch.setCompression(false);
    for (int i = 0; i < entries; ++i)
    {
        const std::string text = std::to_string(i);
        patch.add("media/text/line" + std::to_string(i) + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    fs::create_directories(folder / "patch");
    std::string error;
    if (!patch.writeFile((folder / "patch/001.wpk").string(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    return folder;
}

// A gibibyte of zeros in an archive, used as a script, a model or a particle file.
fs::path OnePieceScript(const std::string& name)
{
    const fs::path folder = Game(name, Script("say(\"Import\", ::Import(\"bomb.nut\"));", 2));
    OnePieceEntry(folder, "media/script/bomb.nut");
    return folder;
}

fs::path OnePieceModel(const std::string& name)
{
    const fs::path folder =
        Game(name, Script("local m = SQModel(\"m\");\nsay(\"loadModel\", m.loadModel(\"model/bomb.glb\"));", 2));
    OnePieceEntry(folder, "model/bomb.glb");
    return folder;
}

fs::path OnePieceParticle(const std::string& name)
{
    const fs::path folder = Game(name, Script(ParticleScript, 2));
    OnePieceEntry(folder, "media/particle/bomb.particle");
    return folder;
}

// A gibibyte of zeros as a file that a script hands to an engine class (statement says what it answered).
fs::path OnePieceData(const std::string& name, const std::string& statement, const std::string& entry)
{
    const fs::path folder = Game(name, Script(statement, 2));
    OnePieceEntry(folder, entry);
    return folder;
}

// A picture file given to a sprite, made by make at the path given.
fs::path Picture(const std::string& name, const std::string& file, const std::function<void(const fs::path&)>& make)
{
    const fs::path folder = Game(
        name, Script("local s = SQSprite(\"s\");\nsay(\"create\", s.create(\"image/" + file + "\", 0, 0, 0, 0));", 2));
    fs::create_directories(folder / "image");
    make(folder / "image" / file);
    return folder;
}

fs::path PictureOf(const std::string& name, const std::string& file, const std::vector<uint8_t>& bytes)
{
    return Picture(name, file, [&](const fs::path& path) { WriteBytes(path, bytes); });
}

// A PNG whose image data stops after a few of its rows: the chunk cut and framed again.
std::vector<uint8_t> ShortPng()
{
    std::vector<uint8_t> png = OrvaneTest::PngOfOneColour(4096);
    // Signature, IHDR (25 bytes), then IDAT: its length, type, data and checksum.
    const size_t idat = 8 + 25, kept = 64;
    png.resize(idat + 8 + kept);
    for (int b = 0; b < 4; ++b)
        png[idat + size_t(b)] = uint8_t(kept >> (24 - 8 * b));
    const uint32_t crc = uint32_t(crc32(0, png.data() + idat + 4, uInt(4 + kept)));
    for (int b = 0; b < 4; ++b)
        png.push_back(uint8_t(crc >> (24 - 8 * b)));
    png.insert(png.end(), {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return png;
}

// A model file loaded by a script and drawn for a few frames before a camera (then what more asks of it); the
// case writes the file.
fs::path ModelGame(const std::string& name, const std::string& file, const std::string& more = "")
{
    return Game(name, Script("local camera = SQCamera(\"camera\");\ncamera.create(45.0, 320.0 / 240.0, 0.1, 1000.0);\n"
                             "camera.move3D(0.0, 0.0, -10.0, 0, 0);\ncamera.setSceneCamera();\n"
                             "local m = SQModel(\"m\");\nsay(\"loadModel\", m.loadModel(\"model/" + file + "\"));\n" +
                                 more,
                             5));
}

fs::path Model(const std::string& name, const std::vector<uint8_t>& glb)
{
    const fs::path folder = ModelGame(name, "bomb.glb");
    WriteBytes(folder / "model/bomb.glb", glb);
    return folder;
}

// A mesh of vertices vertices given the same morph file under names of its own: calls loadMorph calls, then a
// list of rows rows.
fs::path Morphs(const std::string& name, int vertices, int calls, int rows)
{
    const fs::path folder = ModelGame(
        name, "big.glb",
        "local loaded = 0;\nfor (local i = 0; i < " + std::to_string(calls) +
            "; i++) if (m.loadMorph(\"m\" + i, \"morph/face.mph\") == 0) loaded++;\n"
            "say(\"loadMorph calls that loaded\", loaded);\nsay(\"loadMorphList\", m.loadMorphList(\"morph/list.csv\"));");
    WriteBytes(folder / "model/big.glb", OrvaneTest::SharedMeshGlb(vertices, 1));
    const std::vector<Kavro::Vector3D> deltas(size_t(vertices), Kavro::Vector3D(0.0f, 0.01f, 0.0f));
    WriteBytes(folder / "morph/face.mph", Kavro::WriteMorphFixture("node0", deltas, {}));
    std::string list;
    for (int r = 0; r < rows; ++r)
        list.append("n").append(std::to_string(r)).append(",morph/face.mph\n");
    WriteText(folder / "morph/list.csv", list);
    return folder;
}

// A small model given another model's meshes calls times, each file with textures at a model's limit.
fs::path TexturedMeshes(const std::string& name, int calls)
{
    const fs::path folder = ModelGame(name, "small.glb",
                                      "for (local i = 0; i < " + std::to_string(calls) +
                                          "; i++) m.loadMesh(\"model/textured.glb\");\nsay(\"meshes\", m.getMeshNum(\"\"));");
    WriteBytes(folder / "model/small.glb", OrvaneTest::SharedMeshGlb(3, 1));
    WriteBytes(folder / "model/textured.glb", OrvaneTest::TexturedGlb(8, 4096));
    return folder;
}

// A model whose one embedded picture is not a picture.
std::vector<uint8_t> UndecodableImageGlb()
{
    std::vector<uint8_t> glb = OrvaneTest::TexturedGlb(1, 16);
    static const uint8_t signature[4] = {0x89, 'P', 'N', 'G'};
    const auto png = std::search(glb.begin(), glb.end(), signature, signature + 4);
    if (png != glb.end())
        *png = 0;
    return glb;
}

// The most nodes a model's JSON may list: empty ones, two values each.
// Empty nodes, as many as the parser's bound lets through (each two values and a node record).
std::vector<uint8_t> EmptyNodesAtTheLimit()
{
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{}";
    for (int64_t n = 1; n < 700000; ++n)
        json += ",{}";
    return OrvaneTest::GlbOf(json + "]}");
}

// A text object on the game's font, made by a script that may build its string first; what the text answers
// (or the script error it meets) is said.
fs::path Text(const std::string& name, const std::string& body, int frames)
{
    return Game(name, Script(RepeatFunction + "local app = SQApp(\"app\");\n"
                             "app.loadSystemFont(\"body\", \"IPAexGothic\", 24, 400, 10, 0, 0);\n"
                             "app.loadSystemFont(\"ruby\", \"IPAexGothic\", 12, 400, 10, 0, 0);\n"
                             "local t = SQText(\"t\");\nt.initialize(0);\nt.setFont(\"body\");\n"
                             "t.setRubyFont(\"ruby\");\nt.setField(320, 240);\ntry {\n" +
                                 body + "\n} catch (error) { say(\"script error\", error); }",
                             frames));
}

// The count of units of that many bytes that fill a text up to its limit, as script source.
std::string AtLimit(int64_t unitBytes)
{
    return std::to_string(Kavro::MaxTextBytes / unitBytes);
}

// The demo's dialogue lines, with ruby, as a script array.
const char* const DialogueLines =
    "local lines = [\"#{ゆうひ}夕日#がきれいですね。ここから#{まち}町#がぜんぶ#{み}見#えるんですよ。\\n\",\n"
    "  \"#{あした}明日#もこの#{じかん}時間#に、#{おか}丘#の#{うえ}上#で#{ま}待#っています。\\n\",\n"
    "  \"#{やくそく}約束#ですよ。#{わす}忘#れないでくださいね。\\n\"];\n";

// Prints count dialogue lines into one text, one line a call, each shown whole before the next as a backlog
// shows them, and says the mean time of the first and the last 20 prints, the time of all prints (CPU
// seconds, the script's clock) and what the text holds.
std::string Backlog(int count)
{
    return std::string(DialogueLines) + "local n = " + std::to_string(count) +
           "; local first = 0.0; local last = 0.0; local all = 0.0;\n"
           "for (local i = 0; i < n; i++) {\n"
           "  local before = clock();\n  t.print(lines[i % 3]);\n  local spent = clock() - before;\n"
           "  t.pushAll();\n  all += spent;\n"
           "  if (i < 20) first += spent; else if (i >= n - 20) last += spent;\n}\n"
           "say(\"backlog s\", all);\n"
           "say(\"first 20 prints, ms each\", first * 50.0);\nsay(\"last 20 prints, ms each\", last * 50.0);\n"
           "say(\"bytes\", t.getString().len());";
}

// One create of the dialogue lines repeated up to a mebibyte, timed by the script's clock.
std::string MegabyteText()
{
    return std::string(DialogueLines) +
           "local block = lines[0] + lines[1] + lines[2];\nlocal text = repeat(block, 1048576 / block.len());\n"
           "text += repeat(\" \", 1048576 - text.len());\n"
           "local start = clock();\nlocal made = t.create(text);\nsay(\"create s\", clock() - start);\n"
           "say(\"bytes\", t.getString().len());";
}

// The record a save holds for a backlog of count dialogue lines shown whole (made by one create: the same
// glyphs as a line a print): its bytes, the glyphs it holds (read back from its two counts) and the bytes a glyph.
std::string BacklogRecord(int count)
{
    return std::string(DialogueLines) + "local text = \"\";\nfor (local i = 0; i < " + std::to_string(count) +
           "; i++) text += lines[i % 3];\nt.create(text);\nt.pushAll();\n"
           "local f = SQFile(\"record\");\nf.open(\"backlog.rec\", 1, 0);\nt.serialize(\"record\");\n"
           "local bytes = f.getFilePosition();\nf.open(\"backlog.rec\", 0, 0);\n"
           // The object's part (its end, the blur's marker and type), the text's end, the shake's marker and
           // type, then the base glyphs' marker and count.
           "for (local i = 0; i < 7; i++) f.readInteger();\nlocal base = f.readInteger();\n"
           // Each glyph's record starts with its end.
           "for (local i = 0; i < base; i++) f.seekStart(f.readInteger());\n"
           "f.readInteger();\nlocal ruby = f.readInteger();\n"
           "say(\"lines\", " + std::to_string(count) + ");\nsay(\"bytes of markup\", text.len());\n"
           "say(\"record bytes\", bytes);\nsay(\"glyphs, base + ruby\", base + \" + \" + ruby);\n"
           "say(\"bytes a glyph\", bytes.tofloat() / (base + ruby));";
}

// setting.ini's [Font] section naming one font file count times, under keys of their own.
fs::path FontList(const std::string& name, size_t megabytes, int count)
{
    const fs::path folder = CacheDir() / name;
    fs::create_directories(folder / "media/script");
    std::string settings = "[Init]\nSCREEN_WIDTH=320\nSCREEN_HEIGHT=240\nWINDOW_NAME=\"Bomb\"\n[Font]\n";
    for (int i = 0; i < count; ++i)
        settings.append("F").append(std::to_string(i)).append("=\"font/big.ttf\"\n");
    Kavro::Wpk2Writer system(Kavro::BuildArchiveKey());
    system.add("setting.ini", std::vector<uint8_t>(settings.begin(), settings.end()));
    std::string error;
    if (!system.writeFile((folder / "system.wpk").string(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    WriteText(folder / "media/script/main.nut", Script("say(\"first frame\", \"reached\");", 2));
    // A real font at the front (so the file is read as one) padded to its size.
    std::ifstream face("/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(face)), std::istreambuf_iterator<char>());
    bytes.resize(std::max(bytes.size(), megabytes << 20));
    WriteBytes(folder / "font/big.ttf", bytes);
    return folder;
}

// count objects of an engine class made and kept in a loop, until the script is refused (it says where).
fs::path ManyObjects(const std::string& name, const std::string& className, int count)
{
    return Game(name, Script("local kept = [];\ntry {\n  for (local i = 0; i < " + std::to_string(count) +
                                 "; i++) kept.append(" + className + "(\"o\"));\n  say(\"made\", kept.len());\n"
                                 "} catch (error) say(\"refused after \" + kept.len(), error);",
                             2));
}

// count coroutines, each suspended in its first call and kept.
fs::path Coroutines(const std::string& name, int count)
{
    return Game(name, Script("local kept = [];\ntry {\n  for (local i = 0; i < " + std::to_string(count) +
                                 "; i++) {\n    local t = ::newthread(function() { ::suspend(1); });\n"
                                 "    t.call();\n    kept.append(t);\n  }\n  say(\"suspended\", kept.len());\n"
                                 "} catch (error) say(\"refused after \" + kept.len(), error);",
                             2));
}

// A script with repeat(unit, count) at hand: unit written count times, by doubling.
fs::path RepeatingScript(const std::string& name, const std::string& body)
{
    return Game(name, Script(RepeatFunction + body, 2));
}

// A regexp made of pattern matched against text (both Squirrel expressions); what it answers is said.
fs::path RegexpMatch(const std::string& name, const std::string& pattern, const std::string& text)
{
    return RepeatingScript(name, "local r = regexp(" + pattern + ");\nlocal text = " + text +
                                     ";\ntry { say(\"match\", r.match(text)); } catch (error) say(\"match\", error);");
}

// A scenario parser's walk: 200,000 captures along a 4 MiB text, each from where the last one ended; the
// text may follow a head (the walk starts after it) and end in a zero byte and more after it (both Squirrel
// expressions). Says how far it got and the walk's CPU seconds.
fs::path RegexpCaptureWalk(const std::string& name, const std::string& head, const std::string& after)
{
    return RepeatingScript(name, "local head = " + head +
                                     ";\nlocal text = head + repeat(\"abcdefghijklmnopqrs \", 4194304 / 20)" + after +
                                     ";\nlocal r = regexp(\"(\\\\w+) \");\nlocal at = head.len(), n = 0, start = clock();\n"
                                     "for (; n < 200000; n++) {\n  local c = r.capture(text, at);\n"
                                     "  if (c == null) break;\n  at = c[0].end;\n}\n"
                                     "say(\"captures\", n + \" to \" + at);\nsay(\"walk s\", clock() - start);");
}

// Each coroutine starts the next through call or wakeup, without end; the depth reached is said.
fs::path CoroutineChain(const std::string& name, const std::string& how)
{
    const std::string next = how == "call" ? "return ::newthread(next).call(n + 1);"
                                           : "local t = ::newthread(function(m) { ::suspend(0); return next(m + 1); });\n"
                                             "  t.call(n);\n  return t.wakeup(0);";
    return Game(name, Script("::deepest <- 0;\nfunction next(n) {\n  ::deepest = n;\n  " + next +
                                 "\n}\ntry { next(0); } catch (error) say(\"depth \" + ::deepest, error);",
                             2));
}

// An array grown by growth (a statement on `a`) until it is refused; its length is said.
fs::path ArrayGrowth(const std::string& name, const std::string& start, const std::string& growth, int times)
{
    return Game(name, Script("local a = " + start + ";\ntry {\n  for (local i = 0; i < " + std::to_string(times) +
                                 "; i++) " + growth + ";\n  say(\"grew to\", a.len());\n"
                                 "} catch (error) say(\"refused at \" + a.len(), error);",
                             2));
}

// count sound objects, each loading one short sound and playing it.
fs::path SoundPlays(const std::string& name, int count)
{
    const fs::path folder =
        Game(name, Script("local kept = [];\nlocal played = 0;\ntry {\n  for (local i = 0; i < " +
                              std::to_string(count) +
                              "; i++) {\n    local s = SQSound(\"s\");\n    if (s.load(\"sound/a.wav\") >= 0) {\n"
                              "      s.play();\n      played++;\n    }\n    kept.append(s);\n  }\n"
                              "  say(\"played\", played);\n} catch (error) say(\"refused after \" + kept.len(), error);",
                          10));
    WriteBytes(folder / "sound/a.wav", OrvaneTest::SilentSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 4410));
    return folder;
}

// A folder made by a script whose path is "dev/" and count copies of unit, built in the script (dev/ is
// cleared before each run).
fs::path FolderPath(const std::string& name, const std::string& unit, int count)
{
    return Game(name, Script("function repeat(unit, count) {\n  local s = \"\"; local p = unit;\n"
                             "  while (count > 0) { if (count & 1) s += p; p += p; count = count >> 1; }\n"
                             "  return s;\n}\nlocal path = repeat(\"" +
                                 unit + "\", " + std::to_string(count) +
                                 ");\npath = \"dev/\" + path;\nsay(\"createDirectory of \" + path.len() + \" bytes\", "
                                 "SQApp(\"app\").createDirectory(path));",
                             2));
}

struct Case
{
    const char* name;
    std::function<fs::path()> make;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"particle-children", [] { return ParticleNamingItself("particle-children", 0, 100); }},
        {"particle-per-particle", [] { return ParticleNamingItself("particle-per-particle", 1, 100); }},
        {"particle-1e7",
         [] {
             return ParticleTable("particle-1e7",
                                  "t.occur.particle_num.num = 10000000;\n"
                                  "say(\"one system\", SQParticle(\"one\").createFromTable(t, 0));\n"
                                  "t.occur.particle_num.num = 16000;\nlocal kept = [];\nlocal made = 0;\n"
                                  "for (local i = 0; i < 625; i++) {\n  local s = SQParticle(\"s\" + i);\n"
                                  "  if (s.createFromTable(t, 0) >= 0) made++;\n  s.begin();\n  kept.append(s);\n}\n"
                                  "say(\"systems of 16000 made\", made);",
                                  10);
         }},
        {"particle-names",
         [] {
             return ParticleTable("particle-names",
                                  "local names = [];\nfor (local i = 0; i < 200000; i++) names.append(\"t\" + i + "
                                  "\".png\");\nt.texture_filename_list = names; t.texture_count = 200000;",
                                  10);
         }},
        {"particle-ribbon",
         [] {
             return ParticleTable("particle-ribbon",
                                  "t.occur.particle_num.num = 2000; t.polyline.num = 2; t.polyline.time = 1.0e9;\n"
                                  "t.move.velocity.x.value = 1.0;",
                                  600);
         }},
        {"anim-20mb", [] { return ParticleAnimation("anim-20mb", 20); }},
        {"anim-80mb", [] { return ParticleAnimation("anim-80mb", 80); }},
        {"csv-commas", [] { return MorphList("csv-commas", ",", 64); }},
        {"csv-linefeeds", [] { return MorphList("csv-linefeeds", "\n", 32); }},
        {"ini-1gb", [] { return GibibyteTextFile("ini-1gb", IniReader, "# a comment of one line\n"); }},
        {"w1-1gb", [] { return GibibyteTextFile("w1-1gb", W1Reader, "Hello <NAME ID=\"a1\">world\n"); }},
        {"ini-keys-at-limit", [] { return IniKeysAtLimit("ini-keys-at-limit"); }},
        {"w1-tags-at-limit", [] { return W1AtLimit("w1-tags-at-limit", "<a>"); }},
        {"w1-lines-at-limit", [] { return W1AtLimit("w1-lines-at-limit", "a\n\n"); }},
        {"physics-1000", [] { return Boxes("physics-1000", 1000); }},
        {"physics-3000", [] { return Boxes("physics-3000", 3000); }},
        {"movie-16384", [] { return Movie("movie-16384", 16384, 16384, 30, 1); }},
        {"movie-8192", [] { return Movie("movie-8192", 8192, 8192, 30, 1); }},
        {"movie-slow", [] { return Movie("movie-slow", 64, 48, 1, 4294967295u); }},
        {"saveimage-16384", [] { return SaveImage("saveimage-16384", 16384); }},
        {"saveimage-8192", [] { return SaveImage("saveimage-8192", 8192); }},
        {"onepiece-picture", [] { return OnePiecePicture("onepiece-picture"); }},
        {"gltf-nesting", [] { return Model("gltf-nesting", OrvaneTest::NestedExtrasGlb(16000)); }},
        {"gltf-shared-mesh", [] { return Model("gltf-shared-mesh", OrvaneTest::SharedMeshGlb(65535, 20000)); }},
        {"gltf-shared-mesh-256", [] { return Model("gltf-shared-mesh-256", OrvaneTest::SharedMeshGlb(65535, 256)); }},
        {"gltf-textures", [] { return Model("gltf-textures", OrvaneTest::TexturedGlb(64, 4096)); }},
        {"gltf-channels", [] { return Model("gltf-channels", OrvaneTest::ChannelsGlb(2000, 50000)); }},
        {"gltf-nodes", [] { return Model("gltf-nodes", OrvaneTest::ManyNodesGlb(1000000)); }},
        {"gltf-nodes-at-limit", [] { return Model("gltf-nodes-at-limit", EmptyNodesAtTheLimit()); }},
        // Each text case asks for the hostile text, then for the longest of its kind a text may hold.
        {"text-16mb",
         [] {
             return Text("text-16mb",
                         "try { t.create(repeat(\"abcdefgh\", 2097152)); } catch (e) { say(\"16 MB\", e); }\n"
                         "t.create(repeat(\"abcdefgh\", " + AtLimit(8) + "));\nsay(\"at the limit\", t.getString().len());",
                         10);
         }},
        // A text at the limit shown whole: every glyph with its quad, drawn frame after frame.
        {"text-shown-at-limit",
         [] {
             return Text("text-shown-at-limit",
                         "t.create(repeat(\"abcdefgh\", " + AtLimit(8) + "));\nt.pushAll();\n"
                         "say(\"shown\", t.getString().len());",
                         10);
         }},
        {"text-ruby-1e6",
         [] {
             return Text("text-ruby-1e6",
                         "try { t.create(repeat(\"#{か}漢#\", 1000000)); } catch (e) { say(\"1e6 ruby\", e); }\n"
                         "t.create(repeat(\"#{か}漢#\", " + AtLimit(10) + "));\nsay(\"ruby at the limit\", t.getString().len());",
                         10);
         }},
        {"text-nested-1e5",
         [] {
             return Text("text-nested-1e5",
                         "function nested(n) { return repeat(\"<RUBY text='a'><I>\", n) + \"x\" + "
                         "repeat(\"</I></RUBY>\", n); }\n"
                         "try { t.create(nested(100000)); } catch (e) { say(\"1e5 nested\", e); }\n"
                         "t.create(nested(" + AtLimit(29) + "));\nsay(\"nested at the limit\", t.getString().len());",
                         10);
         }},
        {"text-unclosed-1e5",
         [] {
             return Text("text-unclosed-1e5",
                         "try { t.create(repeat(\"<CENTER>x\", 100000)); } catch (e) { say(\"1e5 unclosed\", e); }\n"
                         "t.create(repeat(\"<CENTER>x\", " + AtLimit(9) + "));\n"
                         "say(\"unclosed at the limit\", t.getString().len());",
                         10);
         }},
        {"text-typing-moves",
         [] {
             return Text("text-typing-moves",
                         "t.setTypingSpeed(1.0);\nt.setMaxTypingTime(3600.0);\n"
                         "try { t.create(repeat(\"あいうえお\", 40000)); }\n"
                         "catch (e) { say(\"200000 characters\", e); t.create(repeat(\"あいうえお\", " + AtLimit(15) + ")); }\n"
                         "for (local i = 0; i < 200000; i++) t.moveCharacter(i, 1, 1, 1000, 0);\n"
                         "say(\"getTotalTime\", t.getTotalTime());",
                         600);
         }},
        // Not one big string but one character at a time: every print builds the whole text's atlas and quads
        // again, so a script adding characters one by one spends time in the square of their count.
        {"text-print-loop",
         [] {
             return Text("text-print-loop",
                         "t.create(\"a\");\nfor (local i = 1; i < 16384; i++) t.print(\"a\");\n"
                         "say(\"printed\", t.getString().len());",
                         10);
         }},
        // What real games hold, measured from the script: a backlog of the demo's ruby lines printed one line
        // a call, and a text of a megabyte of them made by one create.
        {"text-backlog-2000", [] { return Text("text-backlog-2000", Backlog(2000), 10); }},
        {"text-create-1mib", [] { return Text("text-create-1mib", MegabyteText(), 10); }},
        {"text-backlog-record", [] { return Text("text-backlog-record", BacklogRecord(2000), 2); }},
        // A save of a text at the limit, shown whole, after a small good save: its record is about 1 KB a glyph.
        {"text-save-at-limit",
         [] {
             return Text("text-save-at-limit",
                         "function save(text) {\n  local f = SQFile(\"save\");\n  f.open(\"state.sav\", 1, 0);\n"
                         "  CreateReferenceTable(null, null);\n  local start = clock();\n"
                         "  local r = SerializeRootTable(\"save\", function(o) {}, function(o) { o.serialize(\"save\"); }, "
                         "null);\n  say(\"save of \" + text.getString().len() + \" bytes, s\", clock() - start);\n"
                         "  ClearReferenceTable();\n  f.open(\"state.sav\", 0, 0);\n"
                         "  say(\"answer, then the file's size\", r + \", \" + f.getFileSize());\n}\n"
                         "::text <- t;\nt.create(\"a\");\nsave(t);\nt.create(repeat(\"abcdefgh\", " + AtLimit(8) + "));\nt.pushAll();\nsave(t);",
                         2);
         }},
        {"font-list-2000", [] { return FontList("font-list-2000", 6, 2000); }},
        {"gltf-morph-targets",
         [] { return Model("gltf-morph-targets", OrvaneTest::SharedMorphTargetsGlb(65536, 5000)); }},
        {"gltf-data-uri",
         [] {
             const fs::path folder = ModelGame("gltf-data-uri", "bomb.gltf");
             WriteText(folder / "model/bomb.gltf", OrvaneTest::DataUriGltf(size_t(300) << 20));
             return folder;
         }},
        {"gltf-data-uri-40mb",
         [] {
             const fs::path folder = ModelGame("gltf-data-uri-40mb", "bomb.gltf");
             WriteText(folder / "model/bomb.gltf", OrvaneTest::DataUriGltf(size_t(40) << 20));
             return folder;
         }},
        {"gltf-extras-string",
         [] { return Model("gltf-extras-string", OrvaneTest::LongExtrasGlb(size_t(400) << 20)); }},
        {"gltf-extras-100mb", [] { return Model("gltf-extras-100mb", OrvaneTest::LongExtrasGlb(size_t(100) << 20)); }},
        {"gltf-bad-image", [] { return Model("gltf-bad-image", UndecodableImageGlb()); }},
        // Morph files and other files' meshes added to one model take its budgets.
        {"model-morphs-200000", [] { return Morphs("model-morphs-200000", 199998, 40, 2000); }},
        {"model-morphs-small-1e5", [] { return Morphs("model-morphs-small-1e5", 3, 40, 100000); }},
        {"model-meshes-textured", [] { return TexturedMeshes("model-meshes-textured", 8); }},
        {"onepiece-script", [] { return OnePieceScript("onepiece-script"); }},
        {"patch-entries-1e5", [] { return PatchEntries("patch-entries-1e5", 100000); }},
        {"patch-entries-3e5", [] { return PatchEntries("patch-entries-3e5", 300000); }},
        {"patch-entries-1e6", [] { return PatchEntries("patch-entries-1e6", 1000000); }},
        {"onepiece-model", [] { return OnePieceModel("onepiece-model"); }},
        {"onepiece-particle", [] { return OnePieceParticle("onepiece-particle"); }},
        {"material-1gb",
         [] {
             return GibibyteTextFile(
                 "material-1gb", "say(\"loadMaterial\", SQModel(\"m\").loadMaterial(\"\", \"\", \"\", \"data/file.txt\"));",
                 "not a material record ");
         }},
        {"onepiece-lip",
         [] {
             return OnePieceData("onepiece-lip", "SQModelCharacter(\"c\").loadLipTimeline(\"lip/bomb.lip\");",
                                 "lip/bomb.lip");
         }},
        {"onepiece-font-table",
         [] {
             return OnePieceData("onepiece-font-table",
                                 "say(\"loadFont\", SQApp(\"app\").loadFont(\"bomb\", \"font/\"));",
                                 "font/bomb.bin");
         }},
        {"jpeg-scans",
         [] { return PictureOf("jpeg-scans", "scans.jpg", OrvaneTest::ManyScanJpeg(4096, 20000)); }},
        {"picture-empty", [] { return PictureOf("picture-empty", "empty.png", {}); }},
        {"picture-folder",
         [] { return Picture("picture-folder", "folder.png", [](const fs::path& p) { fs::create_directories(p); }); }},
        {"picture-101mb",
         [] {
             return Picture("picture-101mb", "large.png", [](const fs::path& p) {
                 std::ofstream(p, std::ios::binary).close();
                 fs::resize_file(p, 101000000);
             });
         }},
        {"png-short", [] { return PictureOf("png-short", "short.png", ShortPng()); }},
        {"picture-8192x8192-noise",
         [] { return PictureOf("picture-8192x8192-noise", "noise.png", NoisePng(8192, 8192)); }},
        {"picture-8192x8193",
         [] {
             std::vector<uint8_t> png = NoisePng(16, 16);
             OrvaneTest::DeclarePngSize(png, 8192, 8193);
             return PictureOf("picture-8192x8193", "past.png", png);
         }},
        {"picture-300mb",
         [] {
             return Picture("picture-300mb", "large.png", [](const fs::path& p) {
                 std::ofstream(p, std::ios::binary).close();
                 fs::resize_file(p, 300000000);
             });
         }},
        {"rendertarget-16384", [] { return RenderTargets("rendertarget-16384", 16384, 16384, 5); }},
        {"rendertarget-8192", [] { return RenderTargets("rendertarget-8192", 8192, 8192, 5); }},
        {"rendertarget-4k", [] { return RenderTargets("rendertarget-4k", 3840, 2160, 40); }},
        {"screen-16384", [] { return Game("screen-16384", Script("say(\"started\", 1);", 10), 16384, 16384); }},
        {"screen-8192", [] { return Game("screen-8192", Script("say(\"started\", 1);", 10), 8192, 8192); }},
        {"screen-0", [] { return Game("screen-0", Script("say(\"started\", 1);", 10), 0, 0); }},
        {"physics-worlds-20000", [] { return Worlds("physics-worlds-20000", 20000); }},
        {"coroutines-2000", [] { return Coroutines("coroutines-2000", 2000); }},
        {"coroutines-20000", [] { return Coroutines("coroutines-20000", 20000); }},
        {"regexp-alternatives-1e5",
         [] { return RegexpMatch("regexp-alternatives-1e5", "repeat(\"a|\", 100000) + \"b\"", "\"b\""); }},
        {"regexp-repeats-5e4",
         [] { return RegexpMatch("regexp-repeats-5e4", "repeat(\"a+\", 50000)", "repeat(\"a\", 50000)"); }},
        {"regexp-repeats-1e5",
         [] { return RegexpMatch("regexp-repeats-1e5", "repeat(\"a+\", 100000)", "repeat(\"a\", 100000)"); }},
        {"regexp-repeats-1000",
         [] { return RegexpMatch("regexp-repeats-1000", "repeat(\"a+\", 1000)", "repeat(\"a\", 1000)"); }},
        {"regexp-capture-walk", [] { return RegexpCaptureWalk("regexp-capture-walk", "\"\"", ""); }},
        {"regexp-capture-walk-zero",
         [] { return RegexpCaptureWalk("regexp-capture-walk-zero", "\"\"", " + format(\"%c\", 0) + \"after\""); }},
        {"regexp-capture-walk-past-zero",
         [] { return RegexpCaptureWalk("regexp-capture-walk-past-zero", "\"head\" + format(\"%c\", 0)", ""); }},
        {"coroutine-chain-call", [] { return CoroutineChain("coroutine-chain-call", "call"); }},
        {"coroutine-chain-wakeup", [] { return CoroutineChain("coroutine-chain-wakeup", "wakeup"); }},
        // Each array starts just below the limit (67,108,864 elements), or at half of it to extend itself.
        {"array-extend-itself",
         [] { return ArrayGrowth("array-extend-itself", "array(33554432)", "a.extend(a)", 2); }},
        {"array-append-limit", [] { return ArrayGrowth("array-append-limit", "array(67108860)", "a.append(i)", 10); }},
        {"array-push-limit", [] { return ArrayGrowth("array-push-limit", "array(67108860)", "a.push(i)", 10); }},
        {"array-insert-limit",
         [] { return ArrayGrowth("array-insert-limit", "array(67108860)", "a.insert(0, i)", 10); }},
        {"sprites-1e7", [] { return ManyObjects("sprites-1e7", "SQSprite", 10000000); }},
        {"cameras-1e7", [] { return ManyObjects("cameras-1e7", "SQCamera", 10000000); }},
        {"files-1e7", [] { return ManyObjects("files-1e7", "SQFile", 10000000); }},
        {"models-1e7", [] { return ManyObjects("models-1e7", "SQModel", 10000000); }},
        {"particles-1e7", [] { return ManyObjects("particles-1e7", "SQParticle", 10000000); }},
        {"pointlights-1e7", [] { return ManyObjects("pointlights-1e7", "SQPointLight", 10000000); }},
        {"texts-1e7", [] { return ManyObjects("texts-1e7", "SQText", 10000000); }},
        {"sounds-1e7", [] { return ManyObjects("sounds-1e7", "SQSound", 10000000); }},
        {"sound-plays-10000", [] { return SoundPlays("sound-plays-10000", 10000); }},
        {"sound-plays-1e5", [] { return SoundPlays("sound-plays-1e5", 100000); }},
        // Where a path leads is followed part by part; the longest path the system takes is 4,095 bytes.
        {"path-levels-2045", [] { return FolderPath("path-levels-2045", "a/", 2045); }},
        {"path-levels-16000", [] { return FolderPath("path-levels-16000", "a/", 16000); }},
        {"path-levels-1e5", [] { return FolderPath("path-levels-1e5", "a/", 100000); }},
        {"path-dots-2.5mb", [] { return FolderPath("path-dots-2.5mb", "a/../", 500000); }},
        {"blob-2g",
         [] {
             return Game("blob-2g", Script("try {\n  say(\"blob\", blob(2147483647).len());\n"
                                           "} catch (error) say(\"blob refused\", error);",
                                           2));
         }},
    };
    return cases;
}

struct Run
{
    long peakMb = 0;
    double seconds = 0.0;
    std::string ending;
    std::string said;
};

// The lines worth showing from a run's output: the script's "case:" lines, and the first few of the engine's
// own (a case may make the engine say a line per file).
std::string Said(const fs::path& log)
{
    std::ifstream in(log);
    std::string said;
    int engineLines = 0;
    for (std::string line; std::getline(in, line);)
    {
        const bool script = line.rfind("case: ", 0) == 0;
        const bool engine = (line.rfind("orvane: ", 0) == 0 || line.find("not enough memory") != std::string::npos) &&
                            line.find("runs silently") == std::string::npos &&
                            line.find("\"p.png\"") == std::string::npos;
        if (script || (engine && ++engineLines <= 3))
            said += (said.empty() ? "" : " | ") + line.substr(0, 150);
    }
    return said;
}

Run RunGame(const std::string& program, const fs::path& folder, long capMb)
{
    const fs::path log = CacheDir() / "run.log";
    const fs::path runtime = CacheDir() / "runtime";
    fs::create_directories(runtime);
    fs::remove_all(folder / "dev");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
    {
        const rlimit cap{rlim_t(capMb) << 20, rlim_t(capMb) << 20};
        ::setrlimit(RLIMIT_AS, &cap);
        std::FILE* out = std::freopen(log.c_str(), "w", stdout);
        if (out)
            ::dup2(::fileno(stdout), 2);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("KAVRO_FIXED_CLOCK", "1", 1);
        ::setenv("ORVANE_FRAME_LIMIT", "1000", 1);
        ::execl(program.c_str(), program.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    bool killed = false;
    while (::wait4(child, &status, WNOHANG, &usage) == 0)
    {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(TimeoutSeconds))
        {
            ::kill(child, SIGKILL);
            killed = true;
            ::wait4(child, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMb = usage.ru_maxrss / 1024;
    if (killed)
        run.ending = "killed after " + std::to_string(TimeoutSeconds) + " s";
    else if (WIFSIGNALED(status))
        run.ending = std::string("died: ") + strsignal(WTERMSIG(status));
    else
        run.ending = "exit " + std::to_string(int(int8_t(WEXITSTATUS(status))));
    run.said = Said(log);
    return run;
}

void Print(const char* who, const Run& run)
{
    std::printf("  %-5s %6ld MB %7.2f s  %-16s %s\n", who, run.peakMb, run.seconds, run.ending.c_str(),
                run.said.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::string peer;
    long capMb = 6144;
    std::vector<std::string> asked;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--peer" && i + 1 < argc)
            peer = argv[++i];
        else if (arg == "--cap-mb" && i + 1 < argc)
            capMb = std::stol(argv[++i]);
        else
            asked.push_back(arg);
    }
    std::printf("address-space cap %ld MB; this build: %s\n", capMb, ORVANE_PROGRAM);
    for (const Case& c : Cases())
    {
        if (!asked.empty() && std::find(asked.begin(), asked.end(), c.name) == asked.end())
            continue;
        // Made once: remove the folder to make it again.
        const fs::path cached = CacheDir() / c.name;
        const fs::path folder = fs::exists(cached / "system.wpk") ? cached : c.make();
        std::printf("%s\n", c.name);
        Print("this", RunGame(ORVANE_PROGRAM, folder, capMb));
        if (!peer.empty())
            Print("peer", RunGame(peer, folder, capMb));
    }
    return 0;
}
