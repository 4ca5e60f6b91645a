// The standard libraries through the host API: registration, blob/format/regexp entry points,
// file streams, script loading (encodings, bytecode) and the error printers.
#include <sqstdaux.h>
#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>
#include <squirrel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Everything the VM prints through capture accumulates here; SetUp empties it, and tests clear it
// again before a stretch whose output they check.
std::string g_out;

// The VM's print function: formats like printf into a 4096-byte buffer and appends the text to
// g_out, whichever VM printed.
void capture(HSQUIRRELVM, const SQChar *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    char buf[4096];
    // vsnprintf returns the full length it wanted, not what fit. 5,000 characters give n = 5000
    // while the buffer holds 4,095 and a NUL, so the append is clamped to 4,095. An error or empty
    // text (n <= 0) adds nothing.
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n > 0)
        g_out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

class StdlibApi : public testing::Test {
protected:
    // The print function is set before the error handlers that print through it. The root table is
    // pushed because the libraries register into the table on top, and popping it leaves the empty
    // stack that BlobCanBeCreatedOnAnEmptyStack asserts.
    void SetUp() override
    {
        g_out.clear();
        // The argument is the VM's initial stack size.
        v_ = sq_open(1024);
        sq_setprintfunc(v_, capture);
        sq_pushroottable(v_);
        sqstd_register_bloblib(v_);
        sqstd_register_iolib(v_);
        sqstd_register_systemlib(v_);
        sqstd_register_mathlib(v_);
        sqstd_register_stringlib(v_);
        // Installs the standard printers for compile and runtime errors, which write through
        // capture.
        sqstd_seterrorhandlers(v_);
        sq_pop(v_, 1);
        // The process id and the test's name keep concurrent runs and separate tests out of each
        // other's directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("sqstdlib_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Scripts build their file paths from DIR.
        setGlobal("DIR", dir_.string());
    }

    void TearDown() override
    {
        // The VM goes first, then the directory with every file the test wrote in it.
        sq_close(v_);
        std::filesystem::remove_all(dir_);
    }

    // Sets a string slot in the root table: newslot at -3 reaches the root below key and value and
    // pops both, and the last pop removes the root, so the stack ends as it began.
    void setGlobal(const char *name, const std::string &value)
    {
        sq_pushroottable(v_);
        sq_pushstring(v_, name, -1);
        sq_pushstring(v_, value.c_str(), static_cast<SQInteger>(value.size()));
        sq_newslot(v_, -3, SQFalse);
        sq_pop(v_, 1);
    }

    // Pushes the VM's last error and copies it out when it is a string; anything else, such as a
    // thrown integer, gives "(not a string)". It then pops the error again.
    std::string lastError()
    {
        sq_getlasterror(v_);
        const SQChar *s = nullptr;
        std::string r = SQ_SUCCEEDED(sq_getstring(v_, -1, &s)) ? s : "(not a string)";
        sq_pop(v_, 1);
        return r;
    }

    // Runs `src` with the root table as `this`; returns its result as text or "error: ...".
    std::string run(const std::string &src)
    {
        // Remembered so that settop at the end drops the closure, the result and its string form,
        // whatever path was taken.
        SQInteger top = sq_gettop(v_);
        // SQFalse tells the compiler not to call the error handler, so a compile error here prints
        // nothing.
        if (SQ_FAILED(sq_compilebuffer(v_, src.c_str(), static_cast<SQInteger>(src.size()), "test", SQFalse)))
            return "compile error: " + lastError();
        sq_pushroottable(v_);
        std::string result;
        // One argument, the root table as this. SQTrue keeps the return value on the stack, and
        // SQFalse keeps this outermost call from calling the error handler.
        if (SQ_FAILED(sq_call(v_, 1, SQTrue, SQFalse))) {
            result = "error: " + lastError();
        } else if (sq_gettype(v_, -1) == OT_NULL) {
            result = "null";
        } else {
            // Pushes a string form of the result: integer 8 gives "8", a bool "true".
            sq_tostring(v_, -1);
            const SQChar *s = nullptr;
            sq_getstring(v_, -1, &s);
            result = s ? s : "";
        }
        sq_settop(v_, top);
        return result;
    }

    // Binary, so the bytes reach the file unchanged.
    void writeFile(const std::string &name, const std::string &bytes)
    {
        std::ofstream out(dir_ / name, std::ios::binary);
        out << bytes;
    }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Opened anew for each test in SetUp and closed in TearDown.
    HSQUIRRELVM v_ = nullptr;
    // The test's own directory under the system temporary directory.
    std::filesystem::path dir_;
};

TEST_F(StdlibApi, RegistrationNeedsATableOnTop)
{
    using Register = SQRESULT (*)(HSQUIRRELVM);
    // Both functions share one signature, so one loop tries each against an integer where a table
    // belongs.
    for (Register reg : {Register(sqstd_register_bloblib), Register(sqstd_register_iolib)}) {
        sq_pushinteger(v_, 1);
        EXPECT_TRUE(SQ_FAILED(reg(v_)));
        EXPECT_EQ(lastError(), "table expected");
        // The failure leaves the integer where it was and pushes nothing more; lastError popped
        // its own push.
        EXPECT_EQ(sq_gettop(v_), 1);
        sq_pop(v_, 1);
    }
}

TEST_F(StdlibApi, RegistrationLeavesTheStackAsItWas)
{
    // With a fresh table on top, the five registrations fill it and leave only it on the stack.
    sq_newtable(v_);
    sqstd_register_bloblib(v_);
    sqstd_register_iolib(v_);
    sqstd_register_systemlib(v_);
    sqstd_register_mathlib(v_);
    sqstd_register_stringlib(v_);
    EXPECT_EQ(sq_gettop(v_), 1);
    EXPECT_EQ(sq_gettype(v_, -1), OT_TABLE);
}

TEST_F(StdlibApi, StreamBaseClassIsSharedAndInTheRootTable)
{
    EXPECT_EQ(run("return typeof stream"), "class");
    EXPECT_EQ(run("return (blob() instanceof stream) + \" \" + (stdout instanceof stream)"), "true true");
    // Blobs and files derive from one and the same class.
    EXPECT_EQ(run("return blob.parent == file.parent"), "true");
}

TEST_F(StdlibApi, BlobCanBeCreatedOnAnEmptyStack)
{
    ASSERT_EQ(sq_gettop(v_), 0);
    // createblob pushes the new 2-byte blob even with nothing under it.
    ASSERT_NE(sqstd_createblob(v_, 2), nullptr);
    EXPECT_EQ(sq_gettop(v_), 1);
    EXPECT_EQ(sqstd_getblobsize(v_, -1), 2);
}

TEST_F(StdlibApi, CreatedBlobIsReadableThroughTheApi)
{
    sq_pushroottable(v_);
    // The blob lands above the root table, and data points at its 4 bytes.
    auto *data = static_cast<unsigned char *>(sqstd_createblob(v_, 4));
    ASSERT_NE(data, nullptr);
    std::memcpy(data, "\x01\x02\x03\x04", 4);
    EXPECT_EQ(sqstd_getblobsize(v_, -1), 4);
    SQUserPointer p = nullptr;
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_getblob(v_, -1, &p)));
    EXPECT_EQ(p, data);
    sq_pushstring(v_, "b", -1);
    // Copies the blob above the key, giving root, blob, "b", blob; newslot at -4 then reaches the
    // root and pops key and copy, leaving root and blob.
    sq_push(v_, -2);
    sq_newslot(v_, -4, SQFalse);
    // b[3] is the 4 written through data and len() is 4, giving 8: script and C pointer see the
    // same bytes.
    EXPECT_EQ(run("return b[3] + b.len()"), "8");

    // An integer on top is no blob: getblob fails and getblobsize answers -1.
    sq_pushinteger(v_, 5);
    EXPECT_TRUE(SQ_FAILED(sqstd_getblob(v_, -1, &p)));
    EXPECT_EQ(sqstd_getblobsize(v_, -1), -1);
}

// 64 MiB a blob at most: asking for more, or writing past it, is "not enough memory" and the blob
// stays as it was.
TEST_F(StdlibApi, BlobsPastTheirLimitAreNotEnoughMemory)
{
    const struct {
        const char *what;
        const char *script;
        const char *expected;
    } cases[] = {
        {"created past the limit", "try { blob(67108865) } catch (e) { return e }", "not enough memory"},
        {"created at the largest integer", "try { blob(2147483647) } catch (e) { return e }", "not enough memory"},
        {"resized past the limit", "local b = blob(4)\ntry { b.resize(67108865) } catch (e) { return e + \" \" + b.len() }",
         "not enough memory 4"},
        {"written past the limit",
         "local b = blob(67108864)\nb.seek(0, 'e')\ntry { b.writen(1, 'b') } catch (e) { return e + \" \" + b.len() }",
         "not enough memory 67108864"},
        {"a blob written past the limit", "local b = blob(67108860)\nb.seek(0, 'e')\n"
                                          "try { b.writeblob(blob(8)) } catch (e) { return e + \" \" + b.len() }",
         "not enough memory 67108860"},
        {"created at the limit", "return blob(67108864).len()", "67108864"},
    };
    // Each case runs alone, and what names the failing one. In the writeblob case 67,108,860 + 8 =
    // 67,108,868 passes 67,108,864, so the write fails and len() stays 67,108,860.
    for (const auto &c : cases)
        EXPECT_EQ(run(c.script), c.expected) << c.what;
}

TEST_F(StdlibApi, FormatUsesTheValuesAfterTheFormatString)
{
    sq_pushstring(v_, "%d-%s-%.1f", -1);
    sq_pushinteger(v_, 5);
    sq_pushstring(v_, "x", -1);
    sq_pushfloat(v_, 2.25f);
    SQInteger len = 0;
    SQChar *out = nullptr;
    // Stack: format at 1, 5 at 2, "x" at 3, 2.25 at 4. gettop() - 3 = 1 names the format string,
    // and the values come from the slots above it; 2.25 with %.1f prints as 2.2.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_format(v_, sq_gettop(v_) - 3, &len, &out)));
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "5-x-2.2");
    // -4 names the same slot, counted from the top.
    ASSERT_TRUE(SQ_SUCCEEDED(sqstd_format(v_, -4, &len, &out)));
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "5-x-2.2");
    // A new "%s" on top has no value above it to format.
    sq_pushstring(v_, "%s", -1);
    EXPECT_TRUE(SQ_FAILED(sqstd_format(v_, sq_gettop(v_), &len, &out)));
    EXPECT_EQ(lastError(), "not enough paramters for the given format string");
}

TEST_F(StdlibApi, RegexpCApiReportsMatchesAndErrors)
{
    const SQChar *error = nullptr;
    // A brace repeat that is never closed does not compile: null comes back and error points at
    // the message.
    EXPECT_EQ(sqstd_rex_compile("a{2", &error), nullptr);
    EXPECT_STREQ(error, ", or } expected");

    SQRex *rex = sqstd_rex_compile("(\\d+)-(\\d+)", &error);
    ASSERT_NE(rex, nullptr);
    // Three: the whole match is subexpression 0, then the two groups.
    EXPECT_EQ(sqstd_rex_getsubexpcount(rex), 3);
    const char text[] = "ab 12-345 x";
    const SQChar *b = nullptr, *e = nullptr;
    ASSERT_TRUE(sqstd_rex_search(rex, text, &b, &e));
    EXPECT_EQ(std::string(b, e), "12-345");
    SQRexMatch m;
    ASSERT_TRUE(sqstd_rex_getsubexp(rex, 2, &m));
    EXPECT_EQ(std::string(m.begin, static_cast<std::size_t>(m.len)), "345");
    EXPECT_FALSE(sqstd_rex_getsubexp(rex, 3, &m));
    // A range that ends before the text does: the match may not run past it.
    ASSERT_TRUE(sqstd_rex_searchrange(rex, text, text + 7, &b, &e));
    // text + 7 is the '4' at index 7, so the second \d+ stops after "3".
    EXPECT_EQ(std::string(b, e), "12-3");
    // match needs the whole text to fit the pattern: "ab 12-345 x" does not, "1-2" does.
    EXPECT_FALSE(sqstd_rex_match(rex, text));
    EXPECT_TRUE(sqstd_rex_match(rex, "1-2"));
    sqstd_rex_free(rex);
}

TEST_F(StdlibApi, FilesWriteAndReadBack)
{
    setGlobal("P", path("data.bin"));
    // writen with 'w' writes 2 bytes and with 'f' 4, so tell() is 6.
    EXPECT_EQ(run("local f = file(P, \"wb\"); f.writen(258, 'w'); f.writen(1.5, 'f'); "
                  "return f.flush() + \" \" + f.tell() + \" \" + typeof f"),
              "1 6 file");
    // Read back in the same widths; eos() is 1 once all 6 bytes are read.
    EXPECT_EQ(run("local f = file(P, \"rb\"); local s = f.len() + \" \" + f.readn('w') + \" \" + f.readn('f'); "
                  "return s + \" \" + f.eos()"),
              "6 258 1.5 1");
    // readblob(100) stops at the 6 bytes the file has; b[1] is 1, the high byte of 258 (0x0102) in
    // the little-endian order the test expects.
    EXPECT_EQ(run("local f = file(P, \"rb\"); local b = f.readblob(100); return b.len() + \" \" + b[1]"), "6 1");
    EXPECT_EQ(run("return file(DIR + \"/missing/x\", \"rb\")"), "error: cannot open file");
    // Neither argument is a string.
    EXPECT_EQ(run("return file(1, 2)"), "error: wrong parameter");
}

TEST_F(StdlibApi, LoadsSourceWithAndWithoutByteOrderMark)
{
    writeFile("plain.nut", "return 6 * 7");
    writeFile("bom.nut", "\xEF\xBB\xBFreturn \"\xC3\xA9\".len() + \" \" + \"\xC3\xA9\"[0]");
    writeFile("badbom.nut", "\xEF\xBB\x00return 1");
    writeFile("broken.nut", "return )");
    setGlobal("D", dir_.string() + "/");
    // dofile compiles and runs; loadfile below only compiles and returns the function.
    EXPECT_EQ(run("return dofile(D + \"plain.nut\")"), "42");
    EXPECT_EQ(run("return typeof loadfile(D + \"plain.nut\")"), "function");
    EXPECT_EQ(run("return dofile(D + \"bom.nut\")"), "1 -23");
    EXPECT_EQ(run("return dofile(D + \"badbom.nut\")"), "error: Unrecognozed ecoding");
    EXPECT_EQ(run("return dofile(D + \"none.nut\")"), "error: cannot open the file");
    // Emptied so that only loadfile's output follows. With no second argument a compile error
    // prints nothing; with true, the error printer writes the path, line and column.
    g_out.clear();
    EXPECT_EQ(run("return loadfile(D + \"broken.nut\")"), "error: expression expected");
    EXPECT_EQ(g_out, "");
    EXPECT_EQ(run("return loadfile(D + \"broken.nut\", true)"), "error: expression expected");
    EXPECT_NE(g_out.find(path("broken.nut") + " line = (1) column = ("), std::string::npos) << g_out;
    EXPECT_NE(g_out.find(") : error expression expected\n"), std::string::npos) << g_out;
}

TEST_F(StdlibApi, DofileRunsWithTheCallersThis)
{
    writeFile("this.nut", "return marker");
    setGlobal("D", dir_.string() + "/");
    // marker comes from the table given to call as this, not from the root table.
    EXPECT_EQ(run("return dofile.call({marker = \"mine\"}, D + \"this.nut\")"), "mine");
}

TEST_F(StdlibApi, BytecodeWrittenToAFileLoadsAgain)
{
    setGlobal("D", dir_.string() + "/");
    // compilestring gives a closure, writeclosuretofile stores it as bytecode, and dofile loads
    // that form and returns 3 + 4.
    EXPECT_EQ(run("writeclosuretofile(D + \"f.cnut\", compilestring(\"return 3 + 4\")); "
                  "return dofile(D + \"f.cnut\")"),
              "7");
    // The stored file's first two bytes are checked against a fixed tag.
    std::ifstream in(dir_ / "f.cnut", std::ios::binary);
    unsigned char tag[2] = {0, 0};
    in.read(reinterpret_cast<char *>(tag), 2);
    EXPECT_EQ(tag[0], 0xFA);
    EXPECT_EQ(tag[1], 0xFA);
}

TEST_F(StdlibApi, ErrorReportNeedsAPrintFunction)
{
    sq_setprintfunc(v_, nullptr);
    // With no print function, the failing call still reports its error through run, and once
    // capture is back g_out holds nothing from it.
    EXPECT_EQ(run("local f = function() { throw \"x\" }\nf.call(this)"), "error: x");
    sq_setprintfunc(v_, capture);
    EXPECT_EQ(g_out, "");
}

TEST_F(StdlibApi, CallStackAloneStartsAtLevelOne)
{
    sq_pushroottable(v_);
    sq_pushstring(v_, "printstack", -1);
    // A native closure with no free variables that prints the call stack of whatever script calls
    // it.
    sq_newclosure(v_, [](HSQUIRRELVM v) -> SQInteger {
        sqstd_printcallstack(v);
        return 0;
    }, 0);
    sq_newslot(v_, -3, SQFalse);
    sq_pop(v_, 1);
    // probe returns nothing, so run gives "null".
    EXPECT_EQ(run("function probe(a) {\n  local b = a + 1\n  printstack()\n}\nprobe(1)"), "null");
    EXPECT_EQ(g_out, "\nCALLSTACK\n"
                     "*FUNCTION [probe()] test line [3]\n"
                     "*FUNCTION [main()] test line [5]\n"
                     "\nLOCALS\n"
                     "[b] 2\n"
                     "[a] 1\n"
                     "[this] TABLE\n"
                     "[this] TABLE\n");
}

} // namespace
