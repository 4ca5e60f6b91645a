// Compile and runtime error reports, collected into the process-wide error text.
#include "script/CSquirrel.h"
#include "core/SharedFunctions.h"
#include "script/SqPlus.h"

#include <kavro/PrintableName.h>
#include <sqcallstack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvane
{

namespace
{

// Bounds of the error text (docs/limits.md), each well above what a real game's report holds there, so that a
// function from a stranger's save cannot make its report take minutes and gigabytes.
constexpr size_t ErrorTextBytes = 64 * 1024;
constexpr size_t NameBytes = Kavro::ShownNameBytes; // a local's, a function's or a script file's name
constexpr size_t ValueBytes = 1024;            // a string's text, the error's own among them
constexpr size_t LocalsPerFrame = 256;         // the most live locals a compiled function has
constexpr SQInteger InnerFramesListed = 48;    // where the error is
constexpr SQInteger OuterFramesListed = 16;    // where the game entered the scripts
constexpr SQUnsignedInteger FramesWithLocals = 10;
// Room kept at the text's end for the line that says what its bound cut.
constexpr size_t CutLineRoom = 160;

std::string errorText;
// Once the text reaches its bound: its length then, and the lines left out since.
size_t keptBytes = 0;
size_t linesLeftOut = 0;
// Stands in for the source name "console_buffer" that a precompiled closure may carry.
std::string substituteSourceName;

const char* reportedSource(const SQChar* source)
{
    if (!source)
        return "unknown";
    if (std::strcmp(source, "console_buffer") == 0)
        return substituteSourceName.c_str();
    return source;
}

// Past the bound the text keeps what it held, and its last line counts what was left out since.
void appendBounded(const char* text)
{
    const size_t length = std::strlen(text);
    if (linesLeftOut == 0 && errorText.size() + length <= ErrorTextBytes - CutLineRoom)
    {
        errorText.append(text, length);
        return;
    }
    if (linesLeftOut == 0)
        keptBytes = errorText.size();
    linesLeftOut += std::max<size_t>(1, size_t(std::count(text, text + length, '\n')));
    errorText.resize(keptBytes);
    errorText += "\n(the error report stops here at its bound of " + std::to_string(ErrorTextBytes) + " bytes: " +
                 std::to_string(linesLeftOut) + " more lines left out)";
}

// What the report shows of a string of length bytes: its text up to its first zero byte, as "%s" prints it; past
// limit, its start, and a note of how many bytes are left out.
struct ShownValue
{
    std::string text;
    std::string note;
};

ShownValue shownValue(const char* text, size_t length, size_t limit)
{
    const size_t measured = strnlen(text, std::min(length, limit + 1));
    if (measured <= limit)
        return {std::string(text, measured), {}};
    std::string shown(Kavro::CutText(std::string_view(text, measured), limit));
    const size_t leftOut = length - shown.size();
    return {std::move(shown), "… (" + std::to_string(leftOut) + " more bytes)"};
}

// Names come without their length, which could be a stranger's gigabyte: measured only as far as shown.
std::string shownName(const char* name)
{
    return Kavro::ShownName(std::string_view(name, strnlen(name, NameBytes + 1)), NameBytes);
}

void reportLocal(HSQUIRRELVM vm, const std::string& label)
{
    const char* const name = label.c_str();
    switch (sq_gettype(vm, -1))
    {
    case OT_NULL:
        CSquirrel::printf("\n[%s] NULL\n", name);
        break;
    case OT_INTEGER:
    {
        SQInteger value = 0;
        sq_getinteger(vm, -1, &value);
        CSquirrel::printf("\n[%s] %d", name, value);
        break;
    }
    case OT_FLOAT:
    {
        SQFloat value = 0;
        sq_getfloat(vm, -1, &value);
        CSquirrel::printf("\n[%s] %.14g", name, shortestDecimal(value));
        break;
    }
    case OT_BOOL:
    {
        SQBool value = SQFalse;
        sq_getbool(vm, -1, &value);
        CSquirrel::printf("\n[%s] %s", name, value ? "true" : "false");
        break;
    }
    case OT_USERPOINTER: CSquirrel::printf("\n[%s] USERPOINTER", name); break;
    case OT_STRING:
    {
        const SQChar* text = "";
        sq_getstring(vm, -1, &text);
        const ShownValue shown = shownValue(text, size_t(sq_getsize(vm, -1)), ValueBytes);
        CSquirrel::printf("\n[%s] \"%s\"%s", name, shown.text.c_str(), shown.note.c_str());
        break;
    }
    case OT_TABLE: CSquirrel::printf("\n[%s] TABLE", name); break;
    case OT_ARRAY: CSquirrel::printf("\n[%s] ARRAY", name); break;
    case OT_CLOSURE: CSquirrel::printf("\n[%s] CLOSURE", name); break;
    case OT_NATIVECLOSURE: CSquirrel::printf("\n[%s] NATIVECLOSURE", name); break;
    case OT_GENERATOR: CSquirrel::printf("\n[%s] GENERATOR", name); break;
    case OT_USERDATA: CSquirrel::printf("\n[%s] USERDATA", name); break;
    case OT_THREAD: CSquirrel::printf("\n[%s] THREAD", name); break;
    case OT_CLASS: CSquirrel::printf("\n[%s] CLASS", name); break;
    case OT_INSTANCE: CSquirrel::printf("\n[%s] INSTANCE", name); break;
    case OT_WEAKREF: CSquirrel::printf("\n[%s] WEAKREF", name); break;
    default: break;
    }
}

void reportFrames(HSQUIRRELVM vm, SQInteger from, SQInteger to)
{
    SQStackInfos info;
    for (SQInteger level = from; level < to && SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level)
        CSquirrel::printf("\nスクリプトファイル：%s\nfunction名：%s %d行目", shownName(reportedSource(info.source)).c_str(),
                          shownName(info.funcname ? info.funcname : "unknown").c_str(), info.line);
}

// From level 1: level 0 is the reporter's own frame when the machine calls it.
void reportCallStack(HSQUIRRELVM vm)
{
    const SQInteger end = sq_getcallstacksize(vm);
    const SQInteger leftOut = end - 1 - InnerFramesListed - OuterFramesListed;
    if (leftOut <= 0)
    {
        reportFrames(vm, 1, end);
        return;
    }
    reportFrames(vm, 1, 1 + InnerFramesListed);
    CSquirrel::printf("\n(%d more frames left out)", leftOut);
    reportFrames(vm, end - OuterFramesListed, end);
}

void reportFrameLocals(HSQUIRRELVM vm, SQUnsignedInteger level)
{
    SQUnsignedInteger cursor = 0;
    size_t shown = 0;
    size_t leftOut = 0;
    while (const SQChar* name = sq_nextlocal(vm, level, &cursor))
    {
        if (shown < LocalsPerFrame)
        {
            reportLocal(vm, shownName(name));
            ++shown;
        }
        else
            ++leftOut;
        sq_poptop(vm);
    }
    if (leftOut)
        CSquirrel::printf("\n(%zu more locals of this frame left out)", leftOut);
}

// The machine's last error as the report shows a string error, "不明" when it is none.
std::string lastErrorShown(HSQUIRRELVM vm)
{
    sq_getlasterror(vm);
    const SQChar* text = nullptr;
    std::string shown = "不明";
    if (sq_gettype(vm, -1) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -1, &text)))
    {
        const ShownValue error = shownValue(text, size_t(sq_getsize(vm, -1)), ValueBytes);
        shown = error.text + error.note;
    }
    sq_poptop(vm);
    return shown;
}

} // namespace

void CSquirrel::printf(const char* format, ...)
{
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    appendBounded(buffer);
}

const std::string& CSquirrel::getErrorText()
{
    return errorText;
}

void CSquirrel::clearErrorText()
{
    errorText.clear();
    keptBytes = 0;
    linesLeftOut = 0;
}

void CSquirrel::onCompileError(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                               SQInteger column)
{
    printf("\nスクリプトのコンパイルに失敗しました");
    printf("\n%s %d行、%d文字目 : error %s", reportedSource(source), line, column, description ? description : "");
}

SQInteger CSquirrel::reportRuntimeError(HSQUIRRELVM vm)
{
    const SQInteger top = sq_gettop(vm);
    if (top < 1)
        return 0;
    printf("エラーの詳細：");
    const SQChar* text = nullptr;
    // Called directly, the frame at hand may hold fewer than two values.
    if (top >= 2 && sq_gettype(vm, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, 2, &text)))
    {
        const ShownValue error = shownValue(text, size_t(sq_getsize(vm, 2)), ValueBytes);
        const std::string member = SqPlus::MissingMemberNote(vm, 2);
        const ShownValue note = shownValue(member.c_str(), member.size(), ValueBytes);
        printf("%s%s%s%s", error.text.c_str(), error.note.c_str(), note.text.c_str(), note.note.c_str());
    }
    else
        printf("不明");
    reportLocals(vm);
    return 0;
}

void CSquirrel::reportFailedCall(size_t reportedBefore, const std::string& ended)
{
    if (!engineReportsErrors())
    {
        sq_geterrorhandler(vm);
        const bool none = sq_gettype(vm, -1) == OT_NULL;
        sq_poptop(vm);
        if (none)
            printf("\nan uncaught script error ended %s: the game removed the error handler (seterrorhandler(null)), "
                   "so its report is the error alone: %s", ended.c_str(), lastErrorShown(vm).c_str());
        else
            printf("\nan uncaught script error ended %s: the game's own error handler (seterrorhandler) took its "
                   "report", ended.c_str());
        return;
    }
    if (errorText.size() != reportedBefore || linesLeftOut != 0)
        return;
    // The handler could not run (memory gone): the error alone, its call stack already unwound.
    printf("\nエラーの詳細：%s\n(it ended %s; its call stack could not be reported)", lastErrorShown(vm).c_str(),
           ended.c_str());
}

void CSquirrel::reportLocals(HSQUIRRELVM vm)
{
    reportCallStack(vm);
    printf("\nLOCALS");
    for (SQUnsignedInteger level = 0; level < FramesWithLocals; ++level)
        reportFrameLocals(vm, level);
}

} // namespace Orvane
